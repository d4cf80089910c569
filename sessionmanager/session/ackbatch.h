#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "sessionmanager/packets.h"

// The acknowledgements that fall due within one read. They go out in one write, since a write costs
// more than receiving the three packets that it would acknowledge.
// Not thread-safe: the session's lock guards it.
class AckBatch {
public:
    bool IsEmpty() const { return m_nSize == 0; }
    bool IsFull() const { return m_nSize == m_bytes.size(); }

    // Not when it is full.
    void Add(Addressee to, uint16_t wSeq) {
        std::ranges::copy(WriteAck(to, wSeq), m_bytes.begin() + m_nSize);
        m_nSize += kAckSize;
    }

    // Empties it. The packets are valid until the next Add.
    ByteView Take() { return {m_bytes.data(), std::exchange(m_nSize, 0)}; }

private:
    static constexpr size_t kCapacity = 64;

    std::array<uint8_t, kCapacity * kAckSize> m_bytes{};
    size_t m_nSize = 0;
};
