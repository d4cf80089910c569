#include "baselib/timerlevels.h"

#include <algorithm>

namespace VIDIZAVO::timerlevels {
namespace {

// From this many checks per period on, a level is exact enough for any interval.
constexpr uint32_t kEnoughChecks = 5;

// Rounded down; 0 for 0.
uint32_t Log10(uint32_t dwValue) {
    uint32_t dwLog = 0;
    for (; dwValue >= kFactor; dwValue /= kFactor) {
        ++dwLog;
    }
    return dwLog;
}

uint64_t TicksPerCheck(uint32_t dwLevel) {
    uint64_t nTicks = 1;
    for (; dwLevel > 0; --dwLevel) {
        nTicks *= kFactor;
    }
    return nTicks;
}

}  // namespace

uint32_t CountLevels(uint32_t dwBase, uint32_t dwMaximum) {
    if (dwBase == 0 || dwMaximum <= dwBase / kFactor) return 0;
    return Log10(dwMaximum / dwBase) + 1;
}

uint64_t LevelInterval(uint32_t dwBase, uint32_t dwLevel) {
    return dwBase * TicksPerCheck(dwLevel);
}

uint32_t LevelTolerance(uint32_t dwBase, uint32_t dwLevel) {
    return std::max(static_cast<uint32_t>(LevelInterval(dwBase, dwLevel) / 2), uint32_t{1});
}

uint32_t ChooseLevel(uint32_t dwBase, uint32_t dwLevels, uint32_t dwInterval) {
    uint32_t dwLevel = std::min(Log10(dwInterval / dwBase), dwLevels - 1);
    for (uint64_t nRest = dwInterval; dwLevel > 0; --dwLevel) {
        const uint64_t nStep = LevelInterval(dwBase, dwLevel);
        const uint64_t nNextDigit = nRest / (nStep / kFactor) % kFactor;
        if (nRest >= kEnoughChecks * nStep || nNextDigit == 0) break;
        nRest = dwInterval % nStep;
    }
    return dwLevel;
}

bool IsLevelChecked(uint32_t dwLevel, uint64_t nTick) {
    return nTick % TicksPerCheck(dwLevel) == 0;
}

bool IsDue(uint64_t nElapsed, uint32_t dwInterval, uint32_t dwTolerance) {
    return nElapsed + dwTolerance > dwInterval;
}

}  // namespace VIDIZAVO::timerlevels
