// Lets a test reach a long time-out or another date at once. The clocks keep running in between.
// Only the layer's own clocks move: std::chrono, time() and the dates of files do not.
#pragma once

#include "platform/linux/types.h"

namespace platform {

// Moves the tick counts, the performance counter and the system time forward, and ends every timed
// wait and Sleep whose deadline has thereby passed. It does not wait for those threads to run, and
// a wait that begins afterwards gets its full time.
PLATFORM_API void AdvanceClock(uint64_t nMilliseconds);

// Sets the system time alone, in milliseconds since 1970-01-01 00:00 UTC.
PLATFORM_API void SetSystemClock(int64_t nUnixMilliseconds);

}  // namespace platform
