#include "platform/kernel.h"

// Begins again at 1 whenever the library has been unloaded.
extern "C" PLATFORM_API int CountCalls() {
    static int nCalls = 0;
    return ++nCalls;
}
