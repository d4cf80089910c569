/*
 * Converts a time to local calendar fields in the caller's own structure.
 */
#include "platform/localtime.h"

namespace platform {

tm ToLocalTime(time_t seconds) {
    tm local = {};
    localtime_s(&local, &seconds);
    return local;
}

}  // namespace platform
