#include "wnetwork/ping/ping.h"

#include <algorithm>
#include <array>

#include "baselib/nomemory.h"
#include "platform/socketio.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/netevent.h"
#include "wnetwork/ping/icmpecho.h"

namespace WNET_NETWORK {
namespace {

using VIDIZAVO::WAutoLock;

constexpr uint32_t kSendTimeoutMs = 1000;
constexpr uint32_t kWaitRetryMs = 100;
constexpr uint16_t kEchoesPerPing = 3;
constexpr size_t kReceiveSize = 1024;

uint16_t EchoIdentifier() {
    return static_cast<uint16_t>(GetCurrentProcessId());
}

}  // namespace

void RoundTrips::AddReply(uint32_t dwRoundTrip, uint32_t dwNow) {
    const bool bFirst = ++m_dwReplies == 1;
    m_dwSum += dwRoundTrip;
    m_dwMin = bFirst ? dwRoundTrip : std::min(m_dwMin, dwRoundTrip);
    m_dwMax = bFirst ? dwRoundTrip : std::max(m_dwMax, dwRoundTrip);
    m_dwAverage = m_dwSum / m_dwReplies;
    m_lastReply = dwNow;
}

BOOL CPing::Start() {
    if (OpenAndRun()) return TRUE;
    const int nError = platform::LastSocketError();
    WNET_LOG("start ping manager failed,error = %d.\n", nError);
    Stop();
    return FALSE;
}

bool CPing::OpenAndRun() {
    m_sock.Reset(platform::OpenSocket(platform::SocketType::kRawIcmp));
    if (!m_sock) {
        const int nError = platform::LastSocketError();
        WNET_LOG("create ping socket failed, error = %d.\n", nError);
        // Logging may have changed what the caller is about to report.
        SetLastError(nError);
        return false;
    }
    const platform::SocketOption timeout = platform::SocketOption::kSendTimeoutMs;
    if (!platform::SetSocketOption(m_sock.Get(), timeout, kSendTimeoutMs)) return false;
    if (!platform::SetNonBlocking(m_sock.Get(), true)) return false;
    m_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!m_event || !platform::EventSelect(m_sock.Get(), m_event.get(), FD_READ | FD_CLOSE)) {
        return false;
    }
    if (StartThread()) return true;
    WNET_LOG("start ping thread failed.\n");
    return false;
}

void CPing::Stop() {
    WNET_LOG("Stoping ping.\n");
    if (m_sock) platform::Shutdown(m_sock.Get());
    StopThread();
    m_sock.Reset();
    m_event.reset();
    {
        WAutoLock lock(&m_lock);
        m_records.clear();
    }
    WNET_LOG("Ping Stoped.\n");
}

uint32_t CPing::Ping(uint32_t dwIP, const NotifyInfo* pNotify) {
    if (!pNotify) return WNET_ERR_PARAM;
    if (!m_sock) return WNET_ERR_NOT_INIT;
    bool bFresh = false;
    const bool bAllocated = VIDIZAVO::TryToAllocate([&] {
        WAutoLock lock(&m_lock);
        PingRecord& record = m_records[dwIP];
        // The clock is read under the lock, or a reply could be younger than the reading.
        bFresh = record.trips.IsFresh(timeGetTime());
        if (bFresh) return;
        record.waiters.push_back(std::make_shared<Waiter>(*pNotify));
        record.trips.BeginPing();
        SendEcho(dwIP);
    });
    if (!bAllocated) return WNET_ERR_NO_MEMORY;
    if (bFresh) WNET_Notify(dwIP, WNET_EVENT_PING_RESULT, pNotify);
    return WNET_OK;
}

uint32_t CPing::GetResult(uint32_t dwIP, uint32_t* pdwMin, uint32_t* pdwMax, uint32_t* pdwAverage) {
    if (!m_sock) return WNET_ERR_NOT_INIT;
    WAutoLock lock(&m_lock);
    const auto found = m_records.find(dwIP);
    if (found == m_records.end()) return WNET_ERR_FAIL;
    const RoundTrips& trips = found->second.trips;
    if (pdwMin) *pdwMin = trips.GetMin();
    if (pdwMax) *pdwMax = trips.GetMax();
    if (pdwAverage) *pdwAverage = trips.GetAverage();
    return WNET_OK;
}

uint32_t CPing::Cancel(uint32_t dwIP, const NotifyInfo* pNotify) {
    if (!pNotify) return WNET_ERR_PARAM;
    if (!m_sock) return WNET_ERR_NOT_INIT;
    const auto matches = [pNotify](const WaiterPtr& waiter) {
        return waiter && waiter->notify == *pNotify;
    };
    WaiterPtr running;
    {
        WAutoLock lock(&m_lock);
        const auto found = m_records.find(dwIP);
        if (found == m_records.end()) return WNET_OK;
        PingRecord& record = found->second;
        const auto waiter = std::ranges::find_if(record.waiters, matches);
        if (waiter != record.waiters.end()) record.waiters.erase(waiter);
        if (matches(record.notifying)) running = record.notifying;
    }
    WAutoLock untilCallHasEnded(running ? &running->callLock : nullptr);
    return WNET_OK;
}

void CPing::SendEcho(uint32_t dwIP) {
    for (uint16_t wSequence = 0; wSequence < kEchoesPerPing; ++wSequence) {
        const EchoRequest request = MakeEchoRequest(EchoIdentifier(), wSequence, timeGetTime());
        const int nResult = platform::SendTo(m_sock.Get(), request, {dwIP, 0});
        if (nResult < 1) WNET_LOG("Ping sendto failed,DestIP = %u, nResult:%d", dwIP, nResult);
    }
}

DWORD CPing::ThreadProc() {
    WNET_LOG("Ping thread running.\n");
    while (WaitForSocket() && HandleSocketEvents()) {
    }
    WNET_LOG("Ping thread quit.\n");
    return 0;
}

// False when the thread is to stop.
bool CPing::WaitForSocket() {
    const std::array handles{GetStopEvent(), m_event.get()};
    for (bool bFirst = true;; bFirst = false) {
        const DWORD dwWait =
            WaitForMultipleObjects(handles.size(), handles.data(), FALSE, INFINITE);
        if (dwWait != WAIT_FAILED) return dwWait == WAIT_OBJECT_0 + 1;
        // Waiting on a socket can itself need a descriptor, and a shortage passes.
        if (bFirst) WNET_LOG("Ping thread cannot wait for its socket.\n");
        if (WaitForSingleObject(GetStopEvent(), kWaitRetryMs) != WAIT_TIMEOUT) return false;
    }
}

bool CPing::HandleSocketEvents() {
    const auto events = platform::EnumNetworkEvents(m_sock.Get(), m_event.get());
    if (!events) return false;
    if ((events->nEvents & FD_READ) && (events->nReadError != 0 || !ReadReplies())) return false;
    return !(events->nEvents & FD_CLOSE);
}

bool CPing::ReadReplies() {
    std::array<uint8_t, kReceiveSize> buffer;
    while (!IsStopRequested()) {
        Endpoint sender;
        const int nLength = platform::RecvFrom(m_sock.Get(), buffer, &sender);
        if (nLength >= 0) {
            ProcessPacket(std::span(buffer).first(nLength), sender.dwIP);
            continue;
        }
        // The socket sees all of the host's ICMP, and anybody can send a long packet.
        const int nError = platform::LastSocketError();
        if (nError != WSAEMSGSIZE) return nError == WSAEWOULDBLOCK || nError == WSAETIMEDOUT;
    }
    return true;
}

void CPing::ProcessPacket(std::span<const uint8_t> packet, uint32_t dwSenderIP) {
    const auto timeStamp = ParseEchoReply(packet, EchoIdentifier());
    if (!timeStamp) return;
    const uint32_t dwNow = timeGetTime();
    PingRecord* pRecord = nullptr;
    {
        WAutoLock lock(&m_lock);
        const auto found = m_records.find(dwSenderIP);
        if (found == m_records.end()) return;
        pRecord = &found->second;
        pRecord->trips.AddReply(dwNow - *timeStamp, dwNow);
    }
    while (NotifyOldestWaiter(dwSenderIP, *pRecord)) {
    }
}

// One at a time, so that those behind it can still be cancelled. False when none is left.
bool CPing::NotifyOldestWaiter(uint32_t dwIP, PingRecord& record) {
    WaiterPtr waiter;
    {
        WAutoLock lock(&m_lock);
        record.notifying.reset();
        if (record.waiters.empty()) return false;
        waiter = record.waiters.front();
    }
    WAutoLock call(&waiter->callLock);
    {
        WAutoLock lock(&m_lock);
        const bool bCancelled = record.waiters.empty() || record.waiters.front() != waiter;
        if (bCancelled) return true;
        record.waiters.pop_front();
        record.notifying = waiter;
    }
    WNET_Notify(dwIP, WNET_EVENT_PING_RESULT, &waiter->notify);
    WNET_LOG("ProcessPacket WNET_EVENT_PING_RESULT");
    return true;
}

}  // namespace WNET_NETWORK
