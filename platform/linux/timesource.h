// The readings behind every clock and deadline, test clock included. Internal to the Linux layer.
#pragma once

#include <chrono>
#include <ctime>

#include "platform/linux/types.h"

namespace platform {

std::chrono::nanoseconds MonotonicNow();

// Since 1970-01-01 00:00 UTC. The unit is FILETIME's, which reaches far beyond the year 2262.
using FileTimeUnits = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
FileTimeUnits WallNow();
FILETIME FileTimeAt(FileTimeUnits sinceUnixEpoch);

// What CLOCK_MONOTONIC will read at a future time of MonotonicNow().
timespec ToKernelTime(std::chrono::nanoseconds time);

}  // namespace platform
