/*
 * Provides Win32 events, semaphores and critical sections. Events and semaphores live behind
 * handles: a call turns the handle into a counted reference, then works on the object under that
 * object's own lock. Both waits end up in WaitForHandles, while critical sections are plain
 * pthread mutexes without a handle.
 */
#include "platform/linux/sync.h"

#include "platform/linux/event.h"
#include "platform/linux/waitable.h"

using platform::Event;
using platform::Fail;
using platform::ObjectRef;

namespace {

class Semaphore final : public platform::Waitable {
public:
    Semaphore(LONG nCount, LONG nMaximum) : m_nMaximum(nMaximum), m_nCount(nCount) {}

    BOOL Add(LONG nCount, LONG* pnPreviousCount) {
        // Declared before the lock, so that it is destroyed only after m_lock has been released.
        platform::WakeList wakes;
        const std::lock_guard lock(m_lock);
        // Written as a difference because the sum could overflow. With a maximum of 10 and a count
        // of 8, adding 3 fails since only 2 are left, and neither the count nor pnPreviousCount
        // changes.
        if (nCount > m_nMaximum - m_nCount) return Fail(ERROR_TOO_MANY_POSTS);
        if (pnPreviousCount) *pnPreviousCount = m_nCount;
        m_nCount += nCount;
        ReleaseWaiters(wakes);
        return TRUE;
    }

private:
    bool IsSignalled() const override { return m_nCount > 0; }
    // Valid only while IsSignalled holds under the same lock, or the count would fall below zero.
    void Consume() override { --m_nCount; }

    const LONG m_nMaximum;
    LONG m_nCount;  // Guarded by m_lock.
};

BOOL StoreInEvent(HANDLE hEvent, bool bSet) {
    const ObjectRef<Event> event(hEvent);
    if (!event) return FALSE;
    event->Store(bSet);
    return TRUE;
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* pSection) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&pSection->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

HANDLE CreateEventW(std::nullptr_t, BOOL bManualReset, BOOL bInitialState, std::nullptr_t) {
    return platform::AddHandle(std::make_unique<Event>(bManualReset, bInitialState));
}

BOOL SetEvent(HANDLE hEvent) {
    return StoreInEvent(hEvent, true);
}

BOOL ResetEvent(HANDLE hEvent) {
    return StoreInEvent(hEvent, false);
}

HANDLE CreateSemaphoreW(std::nullptr_t, LONG nInitialCount, LONG nMaximumCount, std::nullptr_t) {
    // Establishes what Add relies on: the count lies between 0 and the maximum.
    if (nMaximumCount <= 0 || nInitialCount < 0 || nInitialCount > nMaximumCount) {
        return Fail<HANDLE>(ERROR_INVALID_PARAMETER);
    }
    return platform::AddHandle(std::make_unique<Semaphore>(nInitialCount, nMaximumCount));
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG nCount, LONG* pnPreviousCount) {
    if (nCount <= 0) return Fail(ERROR_INVALID_PARAMETER);
    const ObjectRef<Semaphore> semaphore(hSemaphore);
    return semaphore && semaphore->Add(nCount, pnPreviousCount);
}

DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds) {
    // The span points at this function's own parameter, which lives until the wait returns.
    return platform::WaitForHandles({&hObject, 1}, nullptr, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD dwCount, const HANDLE* pHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
    // Refused outright, since waiting for any one object instead would let the caller go on too
    // early.
    if (bWaitAll) return Fail(ERROR_NOT_SUPPORTED, WAIT_FAILED);
    return platform::WaitForHandles({pHandles, dwCount}, nullptr, dwMilliseconds);
}
