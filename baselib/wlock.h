// Locks, their scoped holders, and the counting semaphore.
#pragma once

#include <cstdint>
#include <optional>

#include "baselib/whandle.h"
#include "platform/kernel.h"
#include "platform/thread.h"

namespace VIDIZAVO {

// Recursive: the owning thread may lock it again, and unlocks it as many times.
class WLock {
public:
    WLock() { InitializeCriticalSection(&m_section); }
    ~WLock() { DeleteCriticalSection(&m_section); }
    WLock(const WLock&) = delete;
    WLock& operator=(const WLock&) = delete;

    void Lock() { EnterCriticalSection(&m_section); }
    void UnLock() { LeaveCriticalSection(&m_section); }

    // True when the lock was taken without waiting.
    [[nodiscard]] bool TryLock() { return TryEnterCriticalSection(&m_section) != FALSE; }

private:
    CRITICAL_SECTION m_section;
};

// Holds a lock for its own lifetime. A null lock is not taken, which makes locking optional.
class WAutoLock {
public:
    [[nodiscard]] explicit WAutoLock(WLock* pLock) : m_pLock(pLock) {
        if (m_pLock) m_pLock->Lock();
    }
    ~WAutoLock() {
        if (m_pLock) m_pLock->UnLock();
    }
    WAutoLock(const WAutoLock&) = delete;
    WAutoLock& operator=(const WAutoLock&) = delete;

private:
    WLock* const m_pLock;
};

// Many readers or one writer. Not recursive: a thread never takes it twice and never upgrades.
// Where the system has no slim locks it falls back to a plain lock, so nobody may count on two
// readers being inside together.
class WRWLock {
public:
    // Null selects the fallback mode.
    explicit WRWLock(const platform::SlimLockApi* pSlim = platform::FindSlimLockApi());
    WRWLock(const WRWLock&) = delete;
    WRWLock& operator=(const WRWLock&) = delete;

    void ReadLock() { m_pSlim ? m_pSlim->AcquireShared(&m_pSlimWord) : m_fallback->Lock(); }
    void ReadUnlock() { m_pSlim ? m_pSlim->ReleaseShared(&m_pSlimWord) : m_fallback->UnLock(); }
    void WriteLock() { m_pSlim ? m_pSlim->AcquireExclusive(&m_pSlimWord) : m_fallback->Lock(); }
    void WriteUnlock() { m_pSlim ? m_pSlim->ReleaseExclusive(&m_pSlimWord) : m_fallback->UnLock(); }

private:
    const platform::SlimLockApi* const m_pSlim;
    void* m_pSlimWord = nullptr;
    std::optional<WLock> m_fallback;
};

// Holds one side of a reader/writer lock for its own lifetime.
template <void (WRWLock::*Acquire)(), void (WRWLock::*Release)()>
class WAutoRWLock {
public:
    [[nodiscard]] explicit WAutoRWLock(WRWLock* pLock) : m_pLock(pLock) { (m_pLock->*Acquire)(); }
    ~WAutoRWLock() { (m_pLock->*Release)(); }
    WAutoRWLock(const WAutoRWLock&) = delete;
    WAutoRWLock& operator=(const WAutoRWLock&) = delete;

private:
    WRWLock* const m_pLock;
};

using WAutoReadLock = WAutoRWLock<&WRWLock::ReadLock, &WRWLock::ReadUnlock>;
using WAutoWriteLock = WAutoRWLock<&WRWLock::WriteLock, &WRWLock::WriteUnlock>;

// Safe from any thread.
class WSemaphore {
public:
    WSemaphore(int32_t nInitialCount, int32_t nMaximumCount);

    // FALSE, with the count unchanged, when the maximum would be exceeded.
    BOOL Release(int nCount = 1);

    // WAIT_OBJECT_0 when a unit was taken, else WAIT_TIMEOUT or WAIT_FAILED.
    DWORD Wait(DWORD dwMilliseconds);

    // For a wait on several handles. The semaphore keeps it.
    HANDLE GetHandle() const { return m_handle.get(); }

private:
    UniqueHandle m_handle;
};

}  // namespace VIDIZAVO
