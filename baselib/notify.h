#pragma once

#include <cstdint>

#include "kestrum/notify.h"

namespace VIDIZAVO {

// Delivers an event's notification by any mode but NOTIFY_MODE_INTERFACE. The result is the
// system's or the callback's; FALSE without a target and for any other mode.
inline BOOL DeliverNotify(const NotifyInfo& notify, uint32_t dwEventCode, uint32_t dwId) {
    if (notify.target == 0) return FALSE;
    const auto nMessage = static_cast<UINT>(notify.message);
    switch (notify.nNotifyMode) {
        case NOTIFY_MODE_EVENT:
            return SetEvent(reinterpret_cast<HANDLE>(notify.target));
        case NOTIFY_MODE_THREAD_MESSAGE:
            return PostThreadMessageW(static_cast<DWORD>(notify.target), nMessage, dwEventCode,
                                      dwId);
        case NOTIFY_MODE_WINDOW_MESSAGE:
            return PostMessageW(reinterpret_cast<HWND>(notify.target), nMessage, dwEventCode, dwId);
        case NOTIFY_MODE_CALLBACK:
            return reinterpret_cast<NotifyCallback>(notify.target)(notify.message, dwEventCode,
                                                                   dwId, 0, notify.userData);
        default:
            return FALSE;
    }
}

}  // namespace VIDIZAVO
