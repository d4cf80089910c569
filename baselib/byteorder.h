// Integers in byte buffers, at any alignment. The caller has checked the length.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace VIDIZAVO {

template <std::unsigned_integral T>
constexpr T LoadBigEndian(std::span<const uint8_t> bytes, size_t nOffset = 0) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        value = static_cast<T>(value << 8 | bytes[nOffset + i]);
    }
    return value;
}

template <std::unsigned_integral T>
constexpr T LoadLittleEndian(std::span<const uint8_t> bytes, size_t nOffset = 0) {
    T value = 0;
    for (size_t i = sizeof(T); i-- > 0;) {
        value = static_cast<T>(value << 8 | bytes[nOffset + i]);
    }
    return value;
}

template <std::unsigned_integral T>
constexpr void StoreBigEndian(std::span<uint8_t> bytes, size_t nOffset, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[nOffset + i] = static_cast<uint8_t>(value >> 8 * (sizeof(T) - 1 - i));
    }
}

template <std::unsigned_integral T>
constexpr void StoreLittleEndian(std::span<uint8_t> bytes, size_t nOffset, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[nOffset + i] = static_cast<uint8_t>(value >> 8 * i);
    }
}

// An IPv4 address is in network order already, so its bytes are only copied.
inline uint32_t LoadIP(std::span<const uint8_t> bytes, size_t nOffset = 0) {
    uint32_t dwIP = 0;
    std::memcpy(&dwIP, bytes.subspan(nOffset, sizeof(dwIP)).data(), sizeof(dwIP));
    return dwIP;
}

inline void StoreIP(std::span<uint8_t> bytes, size_t nOffset, uint32_t dwIP) {
    std::memcpy(bytes.subspan(nOffset, sizeof(dwIP)).data(), &dwIP, sizeof(dwIP));
}

inline std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace VIDIZAVO
