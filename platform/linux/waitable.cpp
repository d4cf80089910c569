/*
 * Lets a thread wait for any one of several objects, each with a list of the waits queued on it.
 * WaitForAny enters the objects in turn, sleeps in the thread's Waiter and then takes its
 * remaining entries out again. The entries lie on the waiting thread's stack, so none may stay
 * linked once it returns. Lists and source fields are guarded by each object's m_lock.
 */
#include "platform/linux/waitable.h"

#include "platform/linux/pollsource.h"
#include "platform/linux/sync.h"

namespace platform {

// Call with m_lock held. The signal is tested again for each waiter, since Consume may have used
// it up; a Thread stays signalled and releases them all.
void Waitable::ReleaseWaiters(WakeList& wakes) {
    while (m_pFirst && IsSignalled()) {
        // The entry may be gone as soon as its wait has ended, so it is dealt with first.
        Waiter& waiter = *m_pFirst->pWaiter;
        const DWORD dwIndex = m_pFirst->dwIndex;
        Unlink(*m_pFirst);

        const Waiter::Outcome outcome = waiter.End(dwIndex);
        // A wait that something else has already ended leaves the signal to the next in line.
        if (outcome != Waiter::Outcome::kTooLate) Consume();
        if (outcome == Waiter::Outcome::kEndedAsleep) wakes.Add(waiter);
    }
}

bool Waitable::OfferSource(HANDLE hAttachment) {
    // Declared before the lock, so it is destroyed after the lock is released.
    WakeList wakes;
    const std::lock_guard lock(m_lock);
    if (m_hAttachment && m_hAttachment != hAttachment) return false;
    m_hAttachment = hAttachment;
    // Offering the same attachment again also clears this, so that it gets registered anew.
    m_registeredBy = Poller::kNobody;
    for (const Entry* pEntry = m_pFirst; pEntry; pEntry = pEntry->pNext) {
        if (pEntry->pWaiter->AnnounceSource()) wakes.Add(*pEntry->pWaiter);
    }
    return true;
}

void Waitable::WithdrawSource() {
    const std::lock_guard lock(m_lock);
    m_hAttachment = nullptr;
}

bool Waitable::RegisterSource(Poller& poller) {
    std::unique_lock lock(m_lock);
    HANDLE hAttachment = m_hAttachment;
    if (!hAttachment || m_registeredBy == poller.GetId()) return true;
    // Beforehand, so that an offer made while the lock is released is not overwritten.
    m_registeredBy = poller.GetId();
    lock.unlock();
    if (PollSource::Register(hAttachment, poller)) return true;
    lock.lock();
    // Lets a later call try again.
    m_registeredBy = Poller::kNobody;
    return false;
}

void Waitable::Enter(Entry& entry, Waiter& waiter, DWORD dwIndex) {
    const std::lock_guard lock(m_lock);
    // Test and queueing share one lock, so no signal can slip in between.
    if (IsSignalled()) {
        entry.pWaiter = nullptr;
        if (waiter.End(dwIndex) != Waiter::Outcome::kTooLate) Consume();
        return;
    }
    entry = {&waiter, dwIndex, m_pLast, nullptr};
    (m_pLast ? m_pLast->pNext : m_pFirst) = &entry;
    m_pLast = &entry;
    if (m_hAttachment) waiter.NoteSource(m_registeredBy);
}

void Waitable::Leave(Entry& entry) {
    const std::lock_guard lock(m_lock);
    // Tested under the lock, as a signalling thread may just have unlinked the entry.
    if (entry.pWaiter) Unlink(entry);
}

void Waitable::Unlink(Entry& entry) {
    (entry.pPrevious ? entry.pPrevious->pNext : m_pFirst) = entry.pNext;
    (entry.pNext ? entry.pNext->pPrevious : m_pLast) = entry.pPrevious;
    entry.pWaiter = nullptr;
}

DWORD Waitable::WaitForAny(std::span<Waitable* const> objects, DWORD dwMilliseconds) {
    Waiter& waiter = Waiter::Current();
    waiter.Begin();

    std::array<Entry, MAXIMUM_WAIT_OBJECTS> entries;
    DWORD dwEntered = 0;
    // The lowest index wins: if objects 1 and 3 are signalled, 1 ends the wait and 3 is never
    // entered, so it keeps its signal.
    for (; dwEntered < objects.size() && !waiter.HasEnded(); ++dwEntered) {
        objects[dwEntered]->Enter(entries[dwEntered], waiter, dwEntered);
    }

    const DWORD dwResult = waiter.Await(objects, dwMilliseconds);

    for (DWORD i = 0; i < dwEntered; ++i) {
        // The object that ended the wait holds no entry any more.
        if (i != dwResult) objects[i]->Leave(entries[i]);
    }
    // Called with no object's lock held, because it may block: a Thread is joined here.
    if (dwResult < objects.size()) objects[dwResult]->AfterWait();
    return dwResult;
}

DWORD WaitForHandles(std::span<const HANDLE> handles, Waitable* pExtra, DWORD dwMilliseconds) {
    const size_t nCount = handles.size() + (pExtra ? 1 : 0);
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS) {
        return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }

    // These must outlive the wait, as objects holds only bare pointers taken from them.
    std::array<AnyObjectRef, MAXIMUM_WAIT_OBJECTS> references;
    std::array<Waitable*, MAXIMUM_WAIT_OBJECTS> objects;
    for (size_t i = 0; i < handles.size(); ++i) {
        references[i] = AnyObjectRef(handles[i]);
        KernelObject* pObject = references[i].Get();
        objects[i] = pObject ? pObject->AsWaitable() : nullptr;
        if (!objects[i]) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    }
    // Takes the index after the last handle: with three handles, a result of 3 means pExtra.
    if (pExtra) objects[handles.size()] = pExtra;
    return Waitable::WaitForAny({objects.data(), nCount}, dwMilliseconds);
}

}  // namespace platform
