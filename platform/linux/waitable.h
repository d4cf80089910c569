// The signalling side of a wait. Internal to the Linux layer.
#pragma once

#include <mutex>
#include <span>

#include "platform/linux/handles.h"
#include "platform/linux/waiter.h"

namespace platform {

// An object that threads wait on. A signal is handed straight to the longest waiting thread, so
// neither a reset nor a newcomer can take it away before that thread runs.
class Waitable : public KernelObject {
public:
    Waitable* AsWaitable() final { return this; }

    // The index of the first object that is signalled, WAIT_TIMEOUT or WAIT_FAILED. The caller
    // keeps the objects alive; there are at most MAXIMUM_WAIT_OBJECTS.
    static DWORD WaitForAny(std::span<Waitable* const> objects, DWORD dwMilliseconds);

    // Has every thread that waits here, now or later, register a PollSource's attachment. False
    // when the object has another one.
    bool OfferSource(HANDLE hAttachment);
    void WithdrawSource();

    // For a thread that waits here, with its own open poller. A failure sets the last error.
    bool RegisterSource(Poller& poller);

protected:
    // Both run under m_lock. Consume takes what one successful wait takes.
    virtual bool IsSignalled() const = 0;
    virtual void Consume() {}

    // Runs on a thread whose wait this object has ended, without any lock.
    virtual void AfterWait() {}

    // Ends waits for as long as the object is signalled. Call it under m_lock after every change
    // that may signal the object.
    void ReleaseWaiters(WakeList& wakes);

    std::mutex m_lock;

private:
    // One object's part in one wait, on the waiting thread's stack. Guarded by the object's lock.
    struct Entry {
        Waiter* pWaiter;  // Null while the entry is not in the list.
        DWORD dwIndex;
        Entry* pPrevious;
        Entry* pNext;
    };

    void Enter(Entry& entry, Waiter& waiter, DWORD dwIndex);
    void Leave(Entry& entry);
    void Unlink(Entry& entry);

    Entry* m_pFirst = nullptr;  // Guarded by m_lock.
    Entry* m_pLast = nullptr;   // Guarded by m_lock.

    HANDLE m_hAttachment = nullptr;  // Guarded by m_lock.
    // Guarded by m_lock. Spares the usual waiter a look at the source.
    Poller::Id m_registeredBy = Poller::kNobody;
};

// Waits on handles and, if given, on one more object after them. WAIT_FAILED sets the last error.
DWORD WaitForHandles(std::span<const HANDLE> handles, Waitable* pExtra, DWORD dwMilliseconds);

}  // namespace platform
