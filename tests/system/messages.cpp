#include "tests/system/messages.h"

#include <algorithm>
#include <bit>
#include <random>

namespace test {
namespace {

constexpr size_t kStartCount = 1 << 18;
constexpr uint64_t kSearchDistance = 0x10000;

// Every message is a piece of this, so that making and checking one costs next to nothing.
std::string_view Noise() {
    static const std::string noise = [] {
        std::string bytes(kStartCount + MessageSeries::kLargest, '\0');
        std::ranges::generate(
            bytes, [random = std::mt19937()]() mutable { return static_cast<char>(random()); });
        return bytes;
    }();
    return noise;
}

// SplitMix64's finaliser.
uint64_t Mix(uint64_t nValue) {
    nValue = (nValue ^ nValue >> 30) * 0xBF58476D1CE4E5B9;
    nValue = (nValue ^ nValue >> 27) * 0x94D049BB133111EB;
    return nValue ^ nValue >> 31;
}

}  // namespace

std::string_view MessageSeries::At(uint64_t nNumber) const {
    const uint64_t nForScale = Mix(m_nSeed + nNumber);
    const uint64_t nForSize = Mix(nForScale);
    const uint64_t nScale = uint64_t{1} << nForScale % std::bit_width(m_dwLargest);
    const uint64_t nSize = std::min<uint64_t>(nScale + nForSize % nScale, m_dwLargest);
    return Noise().substr(Mix(nForSize) % kStartCount, nSize);
}

std::string MessageSeries::Check(uint64_t nNumber, std::string_view data) const {
    if (data == At(nNumber)) return {};
    const std::string place = " in place of message " + std::to_string(nNumber);
    for (uint64_t nDistance = 1; nDistance <= kSearchDistance; ++nDistance) {
        if (data == At(nNumber + nDistance)) {
            return "lost or reordered: message " + std::to_string(nNumber + nDistance) + place;
        }
        if (nDistance <= nNumber && data == At(nNumber - nDistance)) {
            return "repeated: message " + std::to_string(nNumber - nDistance) + place;
        }
    }
    return "changed: " + std::to_string(data.size()) + " unknown bytes" + place;
}

}  // namespace test
