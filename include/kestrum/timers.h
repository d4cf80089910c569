// The framework's timers: a wheel with a tick of 10 ms and intervals of up to 2621430 ms.
//
// Any thread may call any operation. Expiries are delivered on the timer thread, one at a time, so
// a callback should be short. It may use the timers and the sessions.
//
// Another thread's operation on a timer waits for whichever callback is running, so none runs for a
// timer that has been stopped or freed; that thread must hold no lock that a callback takes. Only
// an IPvTimer that has never been given a callback does not wait.
#pragma once

#include <cstdint>
#include <memory>

#include "kestrum/notify.h"

inline constexpr IID IID_IPvTimerManager = {
    0xE6450B00, 0xEA77, 0x4FDB, {0xB1, 0xBD, 0xB4, 0x95, 0x11, 0x30, 0x21, 0x4E}};
inline constexpr IID IID_ITimerAllocator = {
    0x270A386D, 0x8E0B, 0x4815, {0x81, 0x5A, 0xAB, 0xDF, 0xCF, 0xE7, 0x36, 0x8F}};

// A NotifyInfo with a fifth word. A message carries the timer id and lParam; the target of
// NOTIFY_MODE_INTERFACE is an IWTimer and that of NOTIFY_MODE_CALLBACK a PvTimerCallback.
// NOTIFY_MODE_EVENT is not delivered.
struct PvTimerNotify {
    uint32_t nNotifyMode = NOTIFY_MODE_NONE;
    uintptr_t target = 0;
    uintptr_t message = 0;
    uintptr_t userData = 0;
    uintptr_t lParam = 0;
};

static_assert(sizeof(void*) != 4 || sizeof(PvTimerNotify) == 20);

// FALSE is logged as a failed delivery.
using PvTimerCallback = BOOL (*)(uintptr_t message, uint32_t dwTimerId, uintptr_t lParam,
                                 uint32_t dwReserved, uintptr_t userData);

class IWTimer {
public:
    // Anything but S_OK is logged as a failed delivery.
    virtual HRESULT OnTimer(uint32_t dwTimerId) = 0;

protected:
    ~IWTimer() = default;
};

// Destroying it stops and frees the timer. A message that was already posted still arrives.
class IPvTimer {
public:
    // Moves a running timer. Refuses an interval that is too long, and a repeating one below a
    // tick.
    virtual BOOL Start(BOOL bRepeat, uint32_t dwMs, const PvTimerNotify* pNotify) = 0;
    // TRUE when it was running.
    virtual BOOL Stop() = 0;
    virtual BOOL IsRunning() = 0;
    virtual BOOL IsMyId(uint32_t dwTimerId) = 0;
    virtual ~IPvTimer() = default;
};

// Numbered timers that each behave like an IPvTimer. An index beyond the group gives FALSE.
class IPvGroupTimer {
public:
    virtual BOOL Start(uint16_t wIndex, BOOL bRepeat, uint32_t dwMs,
                       const PvTimerNotify* pNotify) = 0;
    virtual BOOL Stop(uint16_t wIndex) = 0;
    virtual BOOL IsRunning(uint16_t wIndex) = 0;
    virtual BOOL IsMyId(uint32_t dwTimerId) = 0;
    virtual uint16_t IndexOf(uint32_t dwTimerId) = 0;
    virtual ~IPvGroupTimer() = default;
};

// Every handle must be dropped before the framework is released.
class IPvTimerManager : public IUnknown {
public:
    // A stopped timer; the handle is empty when all 200000 are taken.
    virtual void MallocTimer(std::shared_ptr<IPvTimer>& timer) = 0;
    // 1 to 60000 timers under a free group number below 200; the handle is empty otherwise. Only
    // the low 16 bits of the count are used.
    virtual void CreateGroupTimer(std::shared_ptr<IPvGroupTimer>& group, uint8_t bGroup,
                                  uint32_t dwCount) = 0;
    // Both write to standard output and return TRUE.
    virtual BOOL PrintFreeCount() = 0;
    virtual BOOL PrintTimers() = 0;
    // Empties the handle.
    virtual void ReleaseTimer(std::shared_ptr<IPvTimer>& timer) = 0;
};

// The target of NOTIFY_MODE_CALLBACK for ITimerAllocator.
using TimerAllocatorCallback = void (*)(uint32_t dwTimerId, uintptr_t userData);

class ITimerAllocator : public IUnknown {
public:
    // A repeating timer of at least 100 ms. Its id, or 0.
    virtual uint32_t SetTimer(uint32_t dwMs, const NotifyInfo* pNotify) = 0;
    // E_UNEXPECTED for an id that is not in use.
    virtual HRESULT KillTimer(uint32_t dwTimerId) = 0;
};
