#include "sessionmanager/manager/mapedudpsockettable.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <memory>

#include "baselib/netutil.h"
#include "baselib/nomemory.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

namespace {

const char* NameOf(MapedUdpSocketFrom from) {
    switch (from) {
        case MapedUdpSocketFrom::kUnknown:
            return "unkown";
        case MapedUdpSocketFrom::kSessionPing:
            return "sessionPing";
        case MapedUdpSocketFrom::kConnect:
            return "connect";
        case MapedUdpSocketFrom::kSessionCreated:
            return "sessionCreated";
    }
    return "invalidEnumVal";
}

// A port that was free a moment ago, or 0. The network library does not bind to port 0, but it
// tells which port the system gave to a probe; the probe sends nothing.
uint16_t AskSystemForPort(IWNetwork& network) {
    constexpr uint16_t kDiscardPort = 9;
    uint32_t dwLocalIP = 0;
    uint16_t wLocalPort = 0;
    const BOOL bFound =
        network.GetLocalAddr(&dwLocalIP, &wLocalPort, &VIDIZAVO::kLoopbackIP, &kDiscardPort);
    return bFound ? wLocalPort : 0;
}

}  // namespace

class MapedUdpSocketTable::MapedUdpSocketHandleImpl final : public MapedUdpSocketHandle {
public:
    // Under the table's lock.
    MapedUdpSocketHandleImpl(MapedUdpSocketTable* pOwner, const MapedUdpSocketKey& server,
                             uint32_t dwSock)
        : m_pOwner(pOwner),
          m_server(server),
          m_dwSock(dwSock),
          m_dwGeneration(pOwner->m_dwGeneration) {}
    ~MapedUdpSocketHandleImpl() override {
        m_pOwner->ReleaseMapedUdpSocket(m_server, m_dwGeneration);
    }

    uint32_t GetSocket() const override { return m_dwSock; }

private:
    MapedUdpSocketTable* const m_pOwner;
    const MapedUdpSocketKey m_server;
    const uint32_t m_dwSock;
    const uint32_t m_dwGeneration;
};

void MapedUdpSocketTable::Start(IWNetwork* pNetwork, const NotifyInfo& udpNotify) {
    WAutoLock lock(&m_lock);
    m_pNetwork = pNetwork;
    m_udpNotify = udpNotify;
}

void MapedUdpSocketTable::Stop() {
    WAutoLock lock(&m_lock);
    m_pNetwork = nullptr;
    m_entries.clear();
    ++m_dwGeneration;
}

MapedUdpSocketTable::PortRange MapedUdpSocketTable::GetPortRange() const {
    WAutoLock lock(&m_lock);
    return m_range;
}

void MapedUdpSocketTable::SetPortRange(PortRange range) {
    WAutoLock lock(&m_lock);
    m_range = range;
}

MapedUdpSocketPtr MapedUdpSocketTable::EnsureUdpSocket(const MapedUdpSocketKey& server,
                                                       MapedUdpSocketFrom from) {
    WAutoLock lock(&m_lock);
    MapedUdpSocketPtr pHandle;
    VIDIZAVO::TryToAllocate([&] {
        MapedUdpSocketEntry& entry = m_entries[server];
        const CreatePos createPos = Open(entry);
        pHandle = std::make_shared<MapedUdpSocketHandleImpl>(this, server, entry.dwSock);
        ++entry.dwRefCount;
        SESSION_INFO(
            "EnsureUdpSocket serverIp:%s, serverPort:%d, nListenId:%d, localPort:%d, createPos:%d, socket:%d, refCnt:%d, from:%s",
            IPToString(server.dwIP).c_str(), server.wPort, entry.dwListen, entry.wLocalPort,
            createPos, entry.dwSock, entry.dwRefCount, NameOf(from));
    });
    MarkMapedUdpSocket(server, from);
    return pHandle;
}

MapedUdpSocketTable::CreatePos MapedUdpSocketTable::Open(MapedUdpSocketEntry& entry) {
    if (entry.dwSock != 0) return kWasOpen;
    if (!m_pNetwork) return kFailed;
    if (Listen(entry, entry.wLocalPort)) return kRememberedPort;
    if (OpenInRange(entry)) return kPortOfRange;
    entry.wLocalPort = 0;
    return OpenOnSystemPort(entry) ? kSystemPort : kFailed;
}

bool MapedUdpSocketTable::OpenInRange(MapedUdpSocketEntry& entry) {
    std::bitset<std::numeric_limits<uint16_t>::max() + 1> remembered;
    for (const auto& [server, other] : m_entries) {
        remembered[other.wLocalPort] = true;
    }
    // Wider than a port, for a range that ends with the last one.
    for (uint32_t dwPort = m_range.wFirst; dwPort <= m_range.wLast; ++dwPort) {
        const auto wPort = static_cast<uint16_t>(dwPort);
        if (remembered[wPort] || !Listen(entry, wPort)) continue;
        entry.wLocalPort = wPort;
        return true;
    }
    return false;
}

bool MapedUdpSocketTable::OpenOnSystemPort(MapedUdpSocketEntry& entry) {
    // Somebody else may take the port between the answer and the listen.
    for (int i = 0; i < kSystemPortTries; ++i) {
        if (Listen(entry, AskSystemForPort(*m_pNetwork))) return true;
    }
    return false;
}

bool MapedUdpSocketTable::Listen(MapedUdpSocketEntry& entry, uint16_t wPort) {
    if (wPort == 0) return false;
    entry.dwListen = m_pListens->AddUdpListen(VIDIZAVO::kAnyIP, wPort, &m_udpNotify, FALSE);
    entry.dwSock = m_pListens->GetUdpListenSocket(entry.dwListen);
    return entry.dwListen != 0;
}

void MapedUdpSocketTable::MarkMapedUdpSocket(const MapedUdpSocketKey& server,
                                             MapedUdpSocketFrom from) {
    if (from != MapedUdpSocketFrom::kConnect) return;
    WAutoLock lock(&m_lock);
    if (const auto found = m_entries.find(server); found != m_entries.end()) {
        found->second.bUsedToConnect = true;
    }
}

void MapedUdpSocketTable::ReleaseMapedUdpSocket(const MapedUdpSocketKey& server,
                                                uint32_t dwGeneration) {
    WAutoLock lock(&m_lock);
    const auto found = m_entries.find(server);
    if (found == m_entries.end() || dwGeneration != m_dwGeneration) return;
    if (--found->second.dwRefCount == 0) {
        found->second.nZeroTick = GetTickCount64();
        m_bSweepNeeded = true;
    }
    ClearUsedMapedUdpSocket();
}

void MapedUdpSocketTable::ClearUsedMapedUdpSocket() {
    WAutoLock lock(&m_lock);
    if (!m_bSweepNeeded) return;
    m_bSweepNeeded = false;
    // Read under the lock, or a later release would look very old.
    const uint64_t nNow = GetTickCount64();
    const bool bCrowded = m_entries.size() > kManyEntries;
    for (auto next = m_entries.begin(); next != m_entries.end();) {
        const auto current = next++;
        auto& [server, entry] = *current;
        if (entry.dwRefCount != 0) continue;
        const uint64_t nIdleMs = nNow - entry.nZeroTick;
        if (entry.dwSock != 0) CloseIfIdle(server, entry, nIdleMs);
        if (bCrowded && entry.dwSock == 0 && nIdleMs > kRememberMs) m_entries.erase(current);
    }
}

void MapedUdpSocketTable::CloseIfIdle(const MapedUdpSocketKey& server, MapedUdpSocketEntry& entry,
                                      uint64_t nIdleMs) {
    if (nIdleMs <= (entry.bUsedToConnect ? kKeepAfterConnectMs : kKeepMs)) {
        m_bSweepNeeded = true;
        return;
    }
    SESSION_INFO(
        "ClearUsedMapedUdpSocket removeListen serverIp:%s, serverPort:%d, localPort:%d, uUdpListen:%d, sock:%d, gapRef0Time:%d",
        IPToString(server.dwIP).c_str(), server.wPort, entry.wLocalPort, entry.dwListen,
        entry.dwSock, static_cast<int>(nIdleMs));
    Close(entry);
}

void MapedUdpSocketTable::OnSocketGone(uint32_t dwSock) {
    WAutoLock lock(&m_lock);
    const auto found = std::ranges::find_if(
        m_entries, [dwSock](const auto& pair) { return pair.second.dwSock == dwSock; });
    if (found != m_entries.end()) Close(found->second);
}

void MapedUdpSocketTable::Close(MapedUdpSocketEntry& entry) {
    m_pListens->RemoveUdpListen(entry.dwListen);
    entry.dwListen = 0;
    entry.dwSock = 0;
}
