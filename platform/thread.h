// What a thread needs beyond the calls of platform/kernel.h.
#pragma once

#include "platform/kernel.h"

namespace platform {

// Names the calling thread for debuggers and process listings, which may show only its beginning.
PLATFORM_API void SetCurrentThreadName(const char* pszName);

// A message-only window that belongs to the calling thread: what PostMessageW sends to it arrives
// in that thread's queue. It ends with DestroyWindow or with its thread. Null on failure.
PLATFORM_API HWND CreateMessageWindow();

// The system's slim reader/writer lock, which is one pointer-sized word.
struct SlimLockApi {
    using Operation = void(WINAPI*)(void** ppLockWord);

    Operation Initialize;
    Operation AcquireExclusive;
    Operation ReleaseExclusive;
    Operation AcquireShared;
    Operation ReleaseShared;
};

// Null where the system lacks any of the five entries. The answer is the same for the whole run.
PLATFORM_API const SlimLockApi* FindSlimLockApi();

}  // namespace platform
