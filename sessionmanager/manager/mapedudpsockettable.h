#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "baselib/wlock.h"
#include "kestrum/network.h"
#include "sessionmanager/manager/listenmanager.h"
#include "sessionmanager/manager/mapedudpsocket.h"

// The shared UDP sockets, each a private listen. One that is unused stays open for a while, and its
// port is remembered beyond that, so that a server and the NATs on the way meet the same address
// again. Thread-safe; its lock is taken after a session's and before the listen manager's.
class MapedUdpSocketTable final : public IMapUdpSocketManager {
public:
    // Both ends belong to it.
    struct PortRange {
        uint16_t wFirst = 0;
        uint16_t wLast = 0;
    };

    explicit MapedUdpSocketTable(CListenManager* pListens) : m_pListens(pListens) {}

    void Start(IWNetwork* pNetwork, const NotifyInfo& udpNotify);
    // Forgets the sockets, which the listen manager closes. Handles that remain mean nothing.
    void Stop();

    PortRange GetPortRange() const;
    void SetPortRange(PortRange range);

    // Empty only when there is no memory.
    MapedUdpSocketPtr EnsureUdpSocket(const MapedUdpSocketKey& server,
                                      MapedUdpSocketFrom from) override;
    void MarkMapedUdpSocket(const MapedUdpSocketKey& server, MapedUdpSocketFrom from) override;
    // Closes the sockets that have been unused for long enough.
    void ClearUsedMapedUdpSocket();
    // If it was a shared one, its server's next user gets a new one.
    void OnSocketGone(uint32_t dwSock);

private:
    class MapedUdpSocketHandleImpl;

    static constexpr uint32_t kKeepMs = 4000;
    static constexpr uint32_t kKeepAfterConnectMs = 30000;
    static constexpr uint32_t kRememberMs = 1800000;
    static constexpr size_t kManyEntries = 1000;
    static constexpr int kSystemPortTries = 8;

    // Logged by number.
    enum CreatePos : int { kWasOpen, kRememberedPort, kPortOfRange, kSystemPort, kFailed };

    struct MapedUdpSocketEntry {
        uint16_t wLocalPort = 0;  // 0 when the system chose it
        uint32_t dwListen = 0;
        uint32_t dwSock = 0;
        uint32_t dwRefCount = 0;
        uint64_t nZeroTick = 0;  // when the last use ended
        bool bUsedToConnect = false;
    };

    void ReleaseMapedUdpSocket(const MapedUdpSocketKey& server, uint32_t dwGeneration);

    // These need m_lock.
    CreatePos Open(MapedUdpSocketEntry& entry);
    bool OpenInRange(MapedUdpSocketEntry& entry);
    bool OpenOnSystemPort(MapedUdpSocketEntry& entry);
    bool Listen(MapedUdpSocketEntry& entry, uint16_t wPort);
    void CloseIfIdle(const MapedUdpSocketKey& server, MapedUdpSocketEntry& entry, uint64_t nIdleMs);
    void Close(MapedUdpSocketEntry& entry);

    CListenManager* const m_pListens;

    mutable VIDIZAVO::WLock m_lock;  // Guards all below.
    IWNetwork* m_pNetwork = nullptr;
    NotifyInfo m_udpNotify;
    PortRange m_range;
    std::map<MapedUdpSocketKey, MapedUdpSocketEntry> m_entries;
    uint32_t m_dwGeneration = 0;  // Counts the stops.
    bool m_bSweepNeeded = false;
};
