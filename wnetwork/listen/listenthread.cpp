// The listen manager's thread.
#include <algorithm>
#include <utility>

#include "wnetwork/globalconfig.h"
#include "wnetwork/listen/listenmanager.h"

namespace WNET_NETWORK {
namespace {

using VIDIZAVO::WAutoLock;

// Connections and reports end the wait at once, so these only pace the periodic passes.
constexpr uint32_t kShortestWaitMs = 5;
constexpr uint32_t kLongestWaitMs = 100;

constexpr uint32_t kRetryPassMs = 1000;
constexpr uint32_t kFailedListenPassMs = 10000;

// Starts the next interval when this one is over.
bool TakeTurn(uint32_t& dwLastTime, uint32_t dwIntervalMs, uint32_t dwNow) {
    if (dwNow - dwLastTime < dwIntervalMs) return false;
    dwLastTime = dwNow;
    return true;
}

}  // namespace

DWORD CListenManager::ThreadProc() {
    const uint32_t dwStart = timeGetTime();
    m_lastPass = {dwStart, dwStart, dwStart};
    while (!IsStopRequested()) {
        WaitAndAccept();
        HandleReports();
        // In every round: on a busy listen the wait never times out.
        RunPasses();
    }
    return 0;
}

void CListenManager::WaitAndAccept() {
    std::array<ListenEntry*, kMaxListens> listens{};
    std::array<HANDLE, kMaxListens + 1> events{};
    DWORD dwCount = 0;
    uint32_t dwWaitMs = 0;
    {
        WAutoLock lock(&m_lock);
        const uint32_t dwNow = timeGetTime();
        for (ListenEntry& listen : m_listens) {
            if (!listen.IsAccepting(dwNow)) continue;
            listens[dwCount] = &listen;
            events[dwCount++] = listen.GetEvent();
        }
        dwWaitMs = GetWaitTime(dwNow);
    }
    events[dwCount] = m_inbox.GetEvent();

    const DWORD dwResult = WaitForMultipleObjects(dwCount + 1, events.data(), FALSE, dwWaitMs);
    // Waiting on sockets can itself need a descriptor.
    if (dwResult == WAIT_FAILED) WaitForSingleObject(m_inbox.GetEvent(), kLongestWaitMs);

    // The wait names only the first event that is set, and a busy listen must not hide later ones.
    for (DWORD i = dwResult - WAIT_OBJECT_0; i < dwCount; ++i) {
        WAutoLock lock(&m_lock);
        listens[i]->Serve(MakeAdopter());
    }
}

uint32_t CListenManager::GetWaitTime(uint32_t dwNow) const {
    const uint32_t dwElapsed = std::min(dwNow - m_lastPass.dwSweep, m_dwSweepIntervalMs);
    return std::clamp(m_dwSweepIntervalMs - dwElapsed, kShortestWaitMs, kLongestWaitMs);
}

void CListenManager::HandleReports() {
    m_inbox.TakeAll(m_reports);
    for (const AcceptReport& report : m_reports) {
        WAutoLock lock(&m_lock);
        m_tracker->OnReport(report);
    }
}

void CListenManager::RunPasses() {
    WAutoLock lock(&m_lock);
    const uint32_t dwNow = timeGetTime();
    if (TakeTurn(m_lastPass.dwSweep, m_dwSweepIntervalMs, dwNow)) m_tracker->CloseSilent(dwNow);
    if (TakeTurn(m_lastPass.dwFailedListens, kFailedListenPassMs, dwNow)) {
        std::ranges::for_each(m_listens, &ListenEntry::RepeatFailure);
    }
    if (TakeTurn(m_lastPass.dwRetry, kRetryPassMs, dwNow)) m_tracker->Retry(dwNow);
    PollListens(dwNow);
}

void CListenManager::PollListens(uint32_t dwNow) {
    for (ListenEntry& listen : m_listens) {
        if (!listen.NeedsPoll(dwNow)) continue;
        const size_t nBefore = m_tracker->GetPendingCount();
        listen.Poll(MakeAdopter());
        if (const size_t nFound = m_tracker->GetPendingCount() - nBefore) {
            WNET_LOG("Detected unaccept socket count = %d .\n", static_cast<int>(nFound));
        }
    }
}

ListenEntry::OnConnection CListenManager::MakeAdopter() {
    return [this](platform::UniqueSocket sock, const AcceptRecord& record) {
        m_tracker->Adopt(std::move(sock), record);
    };
}

}  // namespace WNET_NETWORK
