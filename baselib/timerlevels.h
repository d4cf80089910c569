// The arithmetic of the base timer service. Level k is checked every base interval x 10^k.
// All times are milliseconds.
#pragma once

#include <cstdint>

namespace VIDIZAVO::timerlevels {

inline constexpr uint32_t kFactor = 10;

// As many as a 32-bit interval has digits.
inline constexpr uint32_t kMaxLevels = 10;

// 0 for a base of 0, and for a maximum of a tenth of the base or less.
uint32_t CountLevels(uint32_t dwBase, uint32_t dwMaximum);

uint64_t LevelInterval(uint32_t dwBase, uint32_t dwLevel);

// Half the level's interval, at least 1.
uint32_t LevelTolerance(uint32_t dwBase, uint32_t dwLevel);

// The coarsest of dwLevels levels, at least one, that keeps the interval well enough.
uint32_t ChooseLevel(uint32_t dwBase, uint32_t dwLevels, uint32_t dwInterval);

// Whether the level is checked at a base tick. Ticks count from 1.
bool IsLevelChecked(uint32_t dwLevel, uint64_t nTick);

// A timer also fires early, when that is nearer to its time than the next check would be.
bool IsDue(uint64_t nElapsed, uint32_t dwInterval, uint32_t dwTolerance);

}  // namespace VIDIZAVO::timerlevels
