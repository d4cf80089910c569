#include "platform/localtime.h"

namespace platform {

tm ToLocalTime(time_t seconds) {
    tm local = {};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace platform
