#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace VIDIZAVO {

// The size classes of a buffer pool: powers of two, numbered from 0 for the smallest.
class SizeScale {
public:
    // dwSmallest is rounded down to a power of two, and 0 counts as 1.
    explicit SizeScale(uint32_t dwSmallest = 1) : m_dwShift(std::bit_width(dwSmallest >> 1)) {}

    // The exponent of the smallest size.
    uint32_t GetShift() const { return m_dwShift; }

    // The first class that holds dwSize bytes.
    uint32_t ClassOf(uint32_t dwSize) const {
        return dwSize == 0 ? 0 : std::bit_width((dwSize - 1) >> m_dwShift);
    }

    uint32_t SizeOf(uint32_t dwClass) const { return uint32_t{1} << (m_dwShift + dwClass); }

    // How many classes it takes to hold dwLargest bytes; 0 when the top one would not fit 32 bits.
    uint32_t ClassesUpTo(uint32_t dwLargest) const {
        const uint32_t dwClasses = ClassOf(dwLargest) + 1;
        return m_dwShift + dwClasses <= std::numeric_limits<uint32_t>::digits ? dwClasses : 0;
    }

private:
    uint32_t m_dwShift;
};

}  // namespace VIDIZAVO
