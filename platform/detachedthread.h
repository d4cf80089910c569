// Inside the layer only.
#pragma once

#include "platform/kernel.h"

namespace platform {

// Runs a function of this layer on a thread that nobody has to wait for, not even before the
// library is unloaded. The caller closes the handle. Null on failure.
HANDLE StartDetachedThread(LPTHREAD_START_ROUTINE pfnBody, void* pArgument);

}  // namespace platform
