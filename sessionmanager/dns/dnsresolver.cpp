// The resolver's life, its thread and its watch on the name servers. dnsresolvernames.cpp has the
// resolving itself.
#include "sessionmanager/dns/dnsresolver.h"

#include <array>
#include <cerrno>
#include <utility>

#include "baselib/dllmodule.h"
#include "baselib/nomemory.h"
#include "platform/network.h"
#include "platform/socketio.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/threadmessages.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::kNoIP;
using VIDIZAVO::WAutoLock;

namespace {

constexpr char kAsyncKey[] = "kestrum.net.dns.async";
constexpr uint32_t kRoundMs = 50;
constexpr uint32_t kPingTimeoutMs = 1000;
constexpr uint32_t kServerCheckMs = 5000;

bool IsAsyncForbidden(IConfigCenter* pConfigCenter) {
    BOOL bAsync = TRUE;
    return pConfigCenter && pConfigCenter->GetBool(kAsyncKey, &bAsync) && !bAsync;
}

}  // namespace

DNSResolver::~DNSResolver() {
    DNSResolver::StopThread();
}

void DNSResolver::Init(IWNetwork* pNetwork, IConfigCenter* pConfigCenter) {
    m_pNetwork = pNetwork;
    if (IsAsyncForbidden(pConfigCenter)) return;

    const void* pModule = g_hDllModule.load();
    DnsClientPtr pClient(DnsClientInit());
    if (!pClient || !platform::EventSelect(DnsClientGetSocket(pClient.get()),
                                           m_readable.GetHandle(), FD_READ)) {
        SESSION_INFO("ERR:DNSResolver::InitFailed to init resolver g_hDllModule[%p] this[%p].\n",
                     pModule, static_cast<const void*>(this));
        return;
    }
    m_pClient = std::move(pClient);
    m_systemServers = DnsClientNameServers(m_pClient.get());
    m_dwLastServerCheck = timeGetTime();
    m_localName = platform::HostName().value_or("");
    m_hosts = LoadHostsFile();

    // Last, since an answer switches to the asynchronous way.
    PingNameServers(m_systemServers);
    SESSION_INFO("INF:Init  g_hDllModule[%p], main nameserver[%s] resolv nameserver[%s].\n",
                 pModule, IPToString(m_systemServers.dwMainIP).c_str(),
                 IPToString(m_systemServers.dwSecondaryIP).c_str());
}

BOOL DNSResolver::Start() {
    if (!m_pClient || StartThread()) return TRUE;
    const int nError = errno;
    SESSION_ERROR("DNSResolver thread start failed. err:%d\n", nError);
    // Nobody would read the answers to queries.
    CancelPings();
    FallBackToSync();
    return FALSE;
}

void DNSResolver::StopThread() {
    m_stopped.Set();
    WThread::StopThread();
    CancelPings();
}

DWORD DNSResolver::ThreadProc() {
    const platform::Socket sock = DnsClientGetSocket(m_pClient.get());
    const std::array handles = {GetStopEvent(), m_readable.GetHandle()};
    while (!IsStopRequested()) {
        const DWORD dwResult =
            WaitForMultipleObjects(handles.size(), handles.data(), FALSE, kRoundMs);
        if (dwResult == WAIT_OBJECT_0) break;
        // Short of descriptors the socket cannot be waited on, but it can still be polled.
        if (dwResult == WAIT_FAILED) WaitForStop(kRoundMs);
        if (dwResult == WAIT_OBJECT_0 + 1) platform::EnumNetworkEvents(sock, handles.back());
        VIDIZAVO::TryToAllocate([this] { RunRound(); });
    }
    return 0;
}

void DNSResolver::RunRound() {
    {
        WAutoLock lock(&m_lock);
        DnsClientPoll(m_pClient.get());
    }
    RetryPendingQueries();
    CheckNameServerChange();
    CheckNameServerPing();
}

void DNSResolver::RetryPendingQueries() {
    WAutoLock lock(&m_lock);
    // The clock is read under the lock, or a name could be younger than the reading.
    for (const auto& [name, bSecondary] : m_pending.TakeDue(timeGetTime())) {
        Queue(name, bSecondary);
    }
}

void DNSResolver::CheckNameServerChange() {
    const uint32_t dwNow = timeGetTime();
    if (dwNow - m_dwLastServerCheck < kServerCheckMs) return;
    m_dwLastServerCheck = dwNow;

    const auto servers = DnsGetNameServers();
    if (!servers) {
        FallBackToSync();
        SESSION_INFO("Get dns server address failed.\n");
    } else if (*servers != m_systemServers) {
        PingNameServers(*servers);
        m_systemServers = *servers;
        SESSION_INFO("Name server has changed.\n");
    }
}

void DNSResolver::CheckNameServerPing() {
    WAutoLock lock(&m_lock);
    if (m_silentServers.empty() || timeGetTime() - m_dwPingTime <= kPingTimeoutMs) return;
    DnsNameServers& servers = DnsClientNameServers(m_pClient.get());
    if (m_silentServers == m_pingRequests) {
        FallBackToSync();
    } else if (m_silentServers.contains(servers.dwMainIP)) {
        std::swap(servers.dwMainIP, servers.dwSecondaryIP);
    }
    m_silentServers.clear();
    SESSION_INFO("Ping dns nameserver timeout.\n");
}

void DNSResolver::PingNameServers(const DnsNameServers& servers) {
    if (!m_pNetwork) return;
    CancelPings();
    m_pingRequests = {servers.dwMainIP, servers.dwSecondaryIP};
    m_pingRequests.erase(kNoIP);
    {
        WAutoLock lock(&m_lock);
        DnsClientNameServers(m_pClient.get()) = servers;
        m_silentServers = m_pingRequests;
        m_dwPingTime = timeGetTime();
    }
    const NotifyInfo notify = PingNotify();
    for (const uint32_t dwIP : m_pingRequests) {
        m_pNetwork->Ping(dwIP, &notify);
    }
}

// The answered ones too: their callbacks may still be running.
void DNSResolver::CancelPings() {
    const NotifyInfo notify = PingNotify();
    for (const uint32_t dwIP : std::exchange(m_pingRequests, {})) {
        m_pNetwork->CancelPing(dwIP, &notify);
    }
}

NotifyInfo DNSResolver::PingNotify() {
    const NotifyCallback pfnCallback = OnPingNotify;
    return {NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(pfnCallback), kMsgPingResult,
            reinterpret_cast<uintptr_t>(this)};
}

BOOL DNSResolver::OnPingNotify(uintptr_t message, uint32_t /*dwEventCode*/, uint32_t dwIP,
                               uint32_t /*dwReserved*/, uintptr_t resolver) {
    if (message != kMsgPingResult) return TRUE;
    return VIDIZAVO::TryToAllocate(
        [&] { reinterpret_cast<DNSResolver*>(resolver)->ProcessPingMsg(dwIP); });
}

void DNSResolver::ProcessPingMsg(uint32_t dwIP) {
    WAutoLock lock(&m_lock);
    const uint32_t dwElapsedMs = timeGetTime() - m_dwPingTime;
    if (dwElapsedMs > kPingTimeoutMs || m_silentServers.erase(dwIP) == 0) return;
    m_bAsync = true;
    SESSION_INFO("DNSResolver::ProcessPingMsg nameserver[%s] ping time[%d].\n",
                 IPToString(dwIP).c_str(), dwElapsedMs);
}
