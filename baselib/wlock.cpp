#include "baselib/wlock.h"

namespace VIDIZAVO {

WRWLock::WRWLock(const platform::SlimLockApi* pSlim) : m_pSlim(pSlim) {
    if (m_pSlim) {
        m_pSlim->Initialize(&m_pSlimWord);
    } else {
        m_fallback.emplace();
    }
}

WSemaphore::WSemaphore(int32_t nInitialCount, int32_t nMaximumCount)
    : m_handle(CreateSemaphoreW(nullptr, nInitialCount, nMaximumCount, nullptr)) {}

BOOL WSemaphore::Release(int nCount) {
    return ReleaseSemaphore(GetHandle(), nCount, nullptr);
}

DWORD WSemaphore::Wait(DWORD dwMilliseconds) {
    return WaitForSingleObject(GetHandle(), dwMilliseconds);
}

}  // namespace VIDIZAVO
