// What a user of the base timer service sees of it.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

namespace VIDIZAVO {

// What a timer's callback returns. Anything but TIMER_REMOVE keeps the timer.
inline constexpr int TIMER_KEEP = 0;
inline constexpr int TIMER_REMOVE = 1;

using TimerCallback = int (*)(uint32_t dwTimerID, void* pParam);

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual int OnTimer(uint32_t dwTimerID) = 0;
};

// Periodic timers, called one at a time on the service's thread. SetTimer and KillTimer are safe
// from any thread and from callbacks; Start and Stop belong to the owner, never to a callback.
class ITimerManager {
public:
    virtual ~ITimerManager() = default;

    // With bMultimedia a multimedia timer beats the time instead of the thread's own waits.
    virtual BOOL Start(BOOL bMultimedia) = 0;

    // Removes all timers. Ids begin at 1 again.
    virtual void Stop() = 0;

    // The timer's id; 0 when not started, without a callback or out of memory. Both may wait for
    // running callbacks, so the caller holds no lock that a callback takes.
    virtual uint32_t SetTimer(TimerCallback pCallback, void* pParam, uint32_t dwMilliseconds) = 0;
    virtual uint32_t SetTimer(ITimer* pSink, uint32_t dwMilliseconds) = 0;

    // Afterwards the timer is not called again and, unless this is its own callback, is not
    // running: the sink may be freed. It may wait as SetTimer does. The id may come to name
    // another timer, so the caller forgets it.
    virtual void KillTimer(uint32_t dwTimerID) = 0;
};

}  // namespace VIDIZAVO
