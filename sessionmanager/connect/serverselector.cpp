#include "sessionmanager/connect/serverselector.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

#include "baselib/netutil.h"
#include "baselib/nomemory.h"
#include "sessionmanager/connect/addrlink.h"
#include "sessionmanager/globalconfig.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/threadmessages.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

namespace {

constexpr uint16_t kFirstPingPort = 3000;
constexpr uint16_t kLastPingPort = 3049;
constexpr int kCopiesOfUdpPing = 3;
constexpr uint32_t kRoundMs = 100;
constexpr uint32_t kResendWindowMs = 500;
constexpr uint32_t kResolveTimeoutMs = 2000;

struct TurnReleaser {
    void operator()(VIDIZAVO::WSemaphore* pTurn) const { pTurn->Release(); }
};

uint32_t Now() {
    return GetTickCount();
}

bool HasSeveralAddresses(const ServerItems& items) {
    return std::ranges::any_of(
        items, [&](const ServerItem& item) { return item.addr.dwIP != items.front().addr.dwIP; });
}

bool HasAnswered(const ServerItem& item) {
    return item.dwPingValue < kPingUnanswered;
}

bool HasNoValue(const ServerItem& item) {
    return item.dwPingValue == kPingUnknown;
}

}  // namespace

CServerSelector::~CServerSelector() {
    Uninit();
}

BOOL CServerSelector::Init(IWNetwork* pNetwork, const CMsgWriter* pWriter,
                           IConfigCenter* pConfigCenter, CGlobalConfig* pConfig) {
    if (!pNetwork || !pWriter) return FALSE;
    m_resolver.Init(pNetwork, pConfigCenter);
    WAutoLock lock(&m_lock);
    m_pNetwork = pNetwork;
    m_pWriter = pWriter;
    m_pConfig = pConfig;
    return TRUE;
}

BOOL CServerSelector::Start() {
    // Each is of use without the other.
    const BOOL bResolving = m_resolver.Start();
    WAutoLock lock(&m_lock);
    m_bServing = m_pNetwork && m_turn.GetHandle() && m_decided.GetHandle() && StartThread();
    const int nError = errno;
    // After the thread, whose id the socket's notifications need.
    if (m_bServing) BindPingSocket();
    if (m_bServing && bResolving) return TRUE;
    SESSION_ERROR("CServerSelector thread start failed. err:%d\n", nError);
    return FALSE;
}

void CServerSelector::BindPingSocket() {
    const NotifyInfo notify = NotifyFor(kMsgPingSocketEvents);
    for (uint16_t wPort = kFirstPingPort; m_dwPingSock == 0 && wPort <= kLastPingPort; ++wPort) {
        m_dwPingSock = m_pNetwork->CreateUdpSock(VIDIZAVO::kAnyIP, wPort, FALSE, &notify, 0);
    }
}

void CServerSelector::Uninit() {
    {
        // The network lets go of the thread's id while that is still the thread's.
        WAutoLock lock(&m_lock);
        m_bServing = false;
        m_table = {};
        m_selection = {};
        CancelEndedIcmpPings();
        SignalStop();
    }
    StopThread();
    m_resolver.StopThread();

    WAutoLock lock(&m_lock);
    if (m_dwPingSock != 0) m_pNetwork->CloseUdpSock(std::exchange(m_dwPingSock, 0));
    m_pNetwork = nullptr;
    m_pWriter = nullptr;
    m_pConfig = nullptr;
}

BOOL CServerSelector::ParseAddrLink(const char* pszAddrLink, ServerItems* pOut,
                                    uint32_t dwAddrTypeMask, HANDLE hCancel) {
    if (!pszAddrLink) return FALSE;
    AddrLink link = ReadAddrLink(pszAddrLink, dwAddrTypeMask, IsProxied());
    m_resolver.ResolvDomainIP(&link.names, &link.addresses, kResolveTimeoutMs, hCancel);
    *pOut = std::move(link.addresses);
    return !pOut->empty();
}

bool CServerSelector::IsProxied() {
    WAutoLock lock(&m_lock);
    WNET_PROXY_INFO proxy;
    return m_pNetwork && m_pNetwork->GetProxy(&proxy) == WNET_OK && proxy.type != WNET_PROXY_NONE;
}

BOOL CServerSelector::GetServerList(const char* pszAddrLink, std::vector<SelectedServer>* pOut,
                                    uint32_t dwAddrTypeMask, bool bWaitAll) {
    ServerItems candidates;
    if (!ParseAddrLink(pszAddrLink, &candidates, dwAddrTypeMask)) return FALSE;
    SelectServers(candidates, pOut, bWaitAll);
    return TRUE;
}

void CServerSelector::SelectServers(const ServerItems& candidates,
                                    std::vector<SelectedServer>* pOut, bool bWaitAll,
                                    HANDLE hCancel) {
    // One address leaves nothing to measure, so it does not queue behind those that do.
    std::optional<Selection> measured;
    if (HasSeveralAddresses(candidates)) measured = Measure(candidates, bWaitAll, hCancel);

    ServerItems items = measured ? measured->candidates : candidates;
    if (measured) {
        std::erase_if(items, HasNoValue);
    } else {
        for (ServerItem& item : items) {
            item.bPreferred = item.addr.dwIP == m_dwPreferredIP;
        }
    }
    std::ranges::stable_sort(items, CompareServerItem);

    pOut->clear();
    for (const ServerItem& item : items) {
        const MapedUdpSocketKey key{item.addr.dwIP, item.addr.wPort};
        pOut->push_back({item.addr, measured ? measured->sockets[key] : nullptr});
    }
}

std::optional<CServerSelector::Selection> CServerSelector::Measure(const ServerItems& candidates,
                                                                   bool bWaitAll, HANDLE hCancel) {
    if (!Await(m_turn.GetHandle(), hCancel)) return std::nullopt;
    const std::unique_ptr<VIDIZAVO::WSemaphore, TurnReleaser> turn(&m_turn);

    const bool bDecided = Decide(candidates, bWaitAll, hCancel);

    WAutoLock lock(&m_lock);
    Selection selection = std::exchange(m_selection, {});
    if (!bDecided || !m_bServing) return std::nullopt;
    return selection;
}

bool CServerSelector::Decide(const ServerItems& candidates, bool bWaitAll, HANDLE hCancel) {
    if (!StartUdpPing(candidates, bWaitAll)) return false;
    if (!Await(m_decided.GetHandle(), hCancel)) return false;
    // Leaves the decision standing when a server has answered, so that the next wait ends at once.
    if (!StartIcmpPingIfUnanswered()) return false;
    return Await(m_decided.GetHandle(), hCancel);
}

bool CServerSelector::Await(HANDLE hObject, HANDLE hCancel) const {
    const std::array handles = {hObject, GetStopEvent(), hCancel};
    const auto dwCount = static_cast<DWORD>(handles.size() - (hCancel ? 0 : 1));
    return WaitForMultipleObjects(dwCount, handles.data(), FALSE, INFINITE) == WAIT_OBJECT_0;
}

bool CServerSelector::StartUdpPing(const ServerItems& candidates, bool bWaitAll) {
    WAutoLock lock(&m_lock);
    if (!m_bServing) return false;
    m_selection = {};
    m_selection.candidates = candidates;
    m_selection.bWaitAll = bWaitAll;

    const uint32_t dwNow = Now();
    m_table.PurgeCache(dwNow);
    m_table.PreparePing(m_selection.candidates, m_dwPreferredIP);
    m_table.PrepareUdpPing(m_selection.candidates, dwNow);
    if (std::ranges::any_of(m_selection.candidates, HasNoValue)) {
        BeginWaiting();
    } else {
        m_table.GetBestValue(m_selection.candidates, bWaitAll, dwNow);
        m_decided.Set();
    }
    return true;
}

bool CServerSelector::StartIcmpPingIfUnanswered() {
    WAutoLock lock(&m_lock);
    if (!m_bServing) return false;
    if (std::ranges::none_of(m_selection.candidates, HasAnswered)) {
        SESSION_INFO("udp-ping failed, start icmp- ping");
        m_table.PrepareIcmpPing(m_selection.candidates, Now());
        BeginWaiting();
    }
    return true;
}

void CServerSelector::BeginWaiting() {
    m_decided.Reset();
    m_selection.bWaiting = true;
    m_selection.dwLastSendTime = Now();
    // A wake-up that is refused finds the queue full, and so the thread awake.
    PostMessage(this, kMsgWakeSelector);
    for (const PingRecord& record : m_table.Records()) {
        SendPing(record);
    }
}

void CServerSelector::SendPing(const PingRecord& record) {
    if (record.wPort == 0) {
        SendIcmpPing(record.dwIP);
    } else {
        SendUdpPing(record.dwIP, record.wPort);
    }
}

void CServerSelector::SendUdpPing(uint32_t dwIP, uint16_t wPort) {
    uint32_t dwSock = m_dwPingSock;
    if (m_pConfig && m_pConfig->UsesMapedUdpSocket()) {
        MapedUdpSocketPtr& pSocket = m_selection.sockets[{dwIP, wPort}];
        if (!pSocket) {
            pSocket = m_pConfig->MapUdpSockets()->EnsureUdpSocket({dwIP, wPort},
                                                                  MapedUdpSocketFrom::kSessionPing);
        }
        dwSock = pSocket ? pSocket->GetSocket() : 0;
    }
    for (int nCopy = 0; dwSock != 0 && nCopy < kCopiesOfUdpPing; ++nCopy) {
        m_pWriter->SendUdpPing(dwSock, dwIP, wPort);
    }
}

void CServerSelector::SendIcmpPing(uint32_t dwIP) {
    const NotifyInfo notify = NotifyFor(kMsgPingResult);
    // The network keeps every request for a silent address until it is withdrawn.
    if (!m_icmpRequests.insert(dwIP).second) m_pNetwork->CancelPing(dwIP, &notify);
    m_pNetwork->Ping(dwIP, &notify);
}

void CServerSelector::CancelEndedIcmpPings() {
    const NotifyInfo notify = NotifyFor(kMsgPingResult);
    std::erase_if(m_icmpRequests, [&](uint32_t dwIP) {
        if (m_table.IsPinging(dwIP)) return false;
        m_pNetwork->CancelPing(dwIP, &notify);
        return true;
    });
}

NotifyInfo CServerSelector::NotifyFor(UINT nMessage) const {
    NotifyInfo notify;
    GetMsgNotify(&notify, nMessage);
    return notify;
}

void CServerSelector::Run() {
    for (DWORD dwWaitMs = INFINITE; !IsStopRequested();) {
        dwWaitMs = VIDIZAVO::UnlessOutOfMemory(DWORD{kRoundMs}, [&] {
            HandleMessages(dwWaitMs);
            return CheckPings();
        });
    }
}

// Every answer that has come counts in the next decision, but no flood of them puts it off.
void CServerSelector::HandleMessages(DWORD dwWaitMs) {
    MSG msg;
    if (WaitForMessage(dwWaitMs, &msg) != kWaitMessage) return;
    const uint32_t dwStart = Now();
    do {
        OnMessage(msg);
    } while (Now() - dwStart < kRoundMs && TakeMessage(&msg));
}

void CServerSelector::OnMessage(const MSG& msg) {
    if (msg.message == kMsgPingResult) {
        OnIcmpPingResult(static_cast<uint32_t>(msg.lParam));
    } else if (msg.message == kMsgPingSocketEvents) {
        DrainPingSocket();
    } else if (msg.message == kMsgForwardedEvent) {
        for (const NetEventPtr& event : TakeForwarded()) {
            ProcessPingReply(*event);
        }
    }
}

void CServerSelector::DrainPingSocket() {
    const uint32_t dwStart = Now();
    while (!IsStopRequested()) {
        // The socket announces nothing more until it has been emptied.
        if (Now() - dwStart >= kRoundMs && PostMessage(this, kMsgPingSocketEvents)) return;
        const NetEventPtr event(m_pNetwork->PopupUdpMsg(PingSocket(), 0), {m_pNetwork});
        if (!event) return;
        ProcessPingReply(*event);
    }
}

uint32_t CServerSelector::PingSocket() {
    // Waits for Start, should a datagram come before that has stored the id.
    WAutoLock lock(&m_lock);
    return m_dwPingSock;
}

void CServerSelector::ProcessPingReply(const WNET_EVENT& event) {
    if (event.nEventType != WNET_EVENT_UDP_DATA) return;
    const auto reply = ParsePing(DataOf(event), kPacketPingReply);
    if (!reply) return;

    const uint32_t dwRoundTrip = Now() - reply->dwTick;
    // No ping that is still awaited carries an older time, or one in the future.
    if (dwRoundTrip < kPingUnanswered) {
        WAutoLock lock(&m_lock);
        m_table.SavePingBackResult(reply->dwTargetIP, dwRoundTrip, Now());
    }
    SESSION_ERROR("Session PingIP:%s, RepIP:%s, Value:%d, socket:%d, localport:%d",
                  IPToString(reply->dwTargetIP).c_str(), IPToString(event.dwRemoteIP).c_str(),
                  dwRoundTrip, event.dwSock, event.wLocalPort);
}

void CServerSelector::OnIcmpPingResult(uint32_t dwIP) {
    WAutoLock lock(&m_lock);
    uint32_t dwAverage = 0;
    if (!m_table.IsPinging(dwIP) ||
        m_pNetwork->GetPingResult(dwIP, nullptr, nullptr, &dwAverage) != WNET_OK) {
        return;
    }
    SESSION_ERROR("recv ping ip:%u, time:%u  pingvalue:%u", dwIP, Now(), dwAverage);
    m_table.SavePingBackResult(dwIP, dwAverage, Now());
}

DWORD CServerSelector::CheckPings() {
    WAutoLock lock(&m_lock);
    const uint32_t dwNow = Now();
    m_table.ExpireRecords(dwNow);
    CancelEndedIcmpPings();

    if (m_selection.bWaiting) {
        const uint32_t dwLeftMs =
            m_table.GetBestValue(m_selection.candidates, m_selection.bWaitAll, dwNow);
        if (dwLeftMs > 0) {
            ResendYoungPings(dwNow);
            return std::min(dwLeftMs, kRoundMs);
        }
        m_selection.bWaiting = false;
        m_decided.Set();
    }
    return m_table.Records().empty() ? INFINITE : kRoundMs;
}

void CServerSelector::ResendYoungPings(uint32_t dwNow) {
    // By the clock, since every datagram that comes in makes a round.
    if (dwNow - m_selection.dwLastSendTime < kRoundMs) return;
    m_selection.dwLastSendTime = dwNow;
    for (const PingRecord& record : m_table.Records()) {
        if (dwNow - record.dwSendTime < kResendWindowMs) SendPing(record);
    }
}

void CServerSelector::UpdateAbleConnected(const ServerAddr& server, bool bAbleConnected) {
    WAutoLock lock(&m_lock);
    m_table.UpdateAbleConnected(server, bAbleConnected);
}

void CServerSelector::SetPreferAddr(uint32_t dwIP) {
    SESSION_INFO("SetPreferAddr : %s.\n", IPToString(dwIP).c_str());
    m_dwPreferredIP = dwIP;
}
