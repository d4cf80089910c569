// Owners of kernel handles.
#pragma once

#include <memory>

#include "platform/kernel.h"

namespace VIDIZAVO {

struct HandleCloser {
    void operator()(HANDLE hObject) const { CloseHandle(hObject); }
};

// For the kinds of handle whose creation fails with null, not with INVALID_HANDLE_VALUE.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// An unnamed event that starts out not signalled. Safe from any thread.
class WEvent {
public:
    enum Kind { kAutoReset, kManualReset };

    explicit WEvent(Kind kind)
        : m_handle(CreateEventW(nullptr, kind == kManualReset, FALSE, nullptr)) {}

    void Set() { SetEvent(GetHandle()); }
    void Reset() { ResetEvent(GetHandle()); }

    // True when the event was signalled in time.
    bool Wait(DWORD dwMilliseconds) const {
        return WaitForSingleObject(GetHandle(), dwMilliseconds) == WAIT_OBJECT_0;
    }

    // Null when the system could not make the event. The event keeps the handle.
    HANDLE GetHandle() const { return m_handle.get(); }

private:
    UniqueHandle m_handle;
};

}  // namespace VIDIZAVO
