// How a receiver wants to be told that something has happened.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

// A message carries the event code as its first parameter and the socket or session id as its
// second. Timers have rules of their own.
enum NotifyMode : uint32_t {
    NOTIFY_MODE_NONE = 0,
    NOTIFY_MODE_EVENT = 1,           // the target is an event handle, which is set
    NOTIFY_MODE_THREAD_MESSAGE = 2,  // the target is a thread id
    NOTIFY_MODE_WINDOW_MESSAGE = 3,  // the target is a window handle
    NOTIFY_MODE_INTERFACE = 4,       // the target is an interface; for timers only
    NOTIFY_MODE_CALLBACK = 5,        // the target is a function
};

// The target of NOTIFY_MODE_CALLBACK for socket and session events. FALSE is a failed delivery.
using NotifyCallback = BOOL (*)(uintptr_t context, uint32_t dwEventCode, uint32_t dwId,
                                uint32_t dwReserved, uintptr_t userData);

// Copied by whoever is given it. The target must outlive its use.
struct NotifyInfo {
    uint32_t nNotifyMode = NOTIFY_MODE_NONE;
    uintptr_t target = 0;
    uintptr_t message = 0;  // the message id, or a callback's context
    uintptr_t userData = 0;

    bool operator==(const NotifyInfo&) const = default;
};

static_assert(sizeof(void*) != 4 || sizeof(NotifyInfo) == 16);
