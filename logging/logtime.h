// The date and time of the current LogPlatformApi, which must be there.
#pragma once

#include <chrono>
#include <ctime>

#include "platform/kernel.h"

namespace Palvane {

// Since 1970-01-01 00:00 UTC.
time_t CurrentSecond();

// The day of the week and the milliseconds are left 0.
SYSTEMTIME LocalTimeAt(time_t second);

// The day that the local calendar shows, so a day of 23 or 25 hours counts as one.
std::chrono::sys_days LocalDayAt(time_t second);

}  // namespace Palvane
