#include "platform/detachedthread.h"

namespace platform {

// The layer is never unloaded here, so any thread will do.
HANDLE StartDetachedThread(LPTHREAD_START_ROUTINE pfnBody, void* pArgument) {
    return CreateThread(nullptr, 0, pfnBody, pArgument, 0, nullptr);
}

}  // namespace platform
