#pragma once

#include <ctime>

#include "platform/kernel.h"

namespace platform {

// The local date and time at these seconds since 1970, by the zone's rules for that date. Any
// thread may call.
PLATFORM_API tm ToLocalTime(time_t seconds);

}  // namespace platform
