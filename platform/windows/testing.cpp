#include "platform/testing.h"

namespace platform::testing {

// Wine's server is running by now, outside any namespace, so it is too late.
void RestartThrough(const char*, int, char**) {}

}  // namespace platform::testing
