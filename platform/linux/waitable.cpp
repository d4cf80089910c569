#include "platform/linux/waitable.h"

#include "platform/linux/sync.h"

namespace platform {

void Waitable::ReleaseWaiters(WakeList& wakes) {
    while (m_pFirst && IsSignalled()) {
        // The entry may be gone as soon as its wait has ended, so it is dealt with first.
        Waiter& waiter = *m_pFirst->pWaiter;
        const DWORD dwIndex = m_pFirst->dwIndex;
        Unlink(*m_pFirst);

        const Waiter::Outcome outcome = waiter.End(dwIndex);
        if (outcome != Waiter::Outcome::kTooLate) Consume();
        if (outcome == Waiter::Outcome::kEndedAsleep) wakes.Add(waiter);
    }
}

void Waitable::Enter(Entry& entry, Waiter& waiter, DWORD dwIndex) {
    const std::lock_guard lock(m_lock);
    if (IsSignalled()) {
        entry.pWaiter = nullptr;
        if (waiter.End(dwIndex) != Waiter::Outcome::kTooLate) Consume();
        return;
    }
    entry = {&waiter, dwIndex, m_pLast, nullptr};
    (m_pLast ? m_pLast->pNext : m_pFirst) = &entry;
    m_pLast = &entry;
}

void Waitable::Leave(Entry& entry) {
    const std::lock_guard lock(m_lock);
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
    for (; dwEntered < objects.size() && !waiter.HasEnded(); ++dwEntered) {
        objects[dwEntered]->Enter(entries[dwEntered], waiter, dwEntered);
    }

    const DWORD dwResult = waiter.Await(dwMilliseconds);

    for (DWORD i = 0; i < dwEntered; ++i) {
        // The object that ended the wait holds no entry any more.
        if (i != dwResult) objects[i]->Leave(entries[i]);
    }
    if (dwResult != WAIT_TIMEOUT) objects[dwResult]->AfterWait();
    return dwResult;
}

DWORD WaitForHandles(std::span<const HANDLE> handles, Waitable* pExtra, DWORD dwMilliseconds) {
    const size_t nCount = handles.size() + (pExtra ? 1 : 0);
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS) {
        return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }

    std::array<AnyObjectRef, MAXIMUM_WAIT_OBJECTS> references;
    std::array<Waitable*, MAXIMUM_WAIT_OBJECTS> objects;
    for (size_t i = 0; i < handles.size(); ++i) {
        references[i] = AnyObjectRef(handles[i]);
        KernelObject* pObject = references[i].Get();
        objects[i] = pObject ? pObject->AsWaitable() : nullptr;
        if (!objects[i]) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    }
    if (pExtra) objects[handles.size()] = pExtra;
    return Waitable::WaitForAny({objects.data(), nCount}, dwMilliseconds);
}

}  // namespace platform
