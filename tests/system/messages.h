#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test {

// An endless series of numbered messages. Size and content follow from the seed and the number, so
// the receiver knows what must come, even when a message is too short to hold its number. Sizes
// run from 1 to the largest, with each order of magnitude about as likely as the next.
class MessageSeries {
public:
    static constexpr uint32_t kLargest = 60000;

    explicit MessageSeries(uint64_t nSeed = 0, uint32_t dwLargest = kLargest)
        : m_nSeed(nSeed), m_dwLargest(dwLargest) {}

    // Valid for good.
    std::string_view At(uint64_t nNumber) const;

    // Empty when the data is that message; otherwise what it is instead.
    std::string Check(uint64_t nNumber, std::string_view data) const;

private:
    uint64_t m_nSeed;
    uint32_t m_dwLargest;
};

}  // namespace test
