// Local UDP sockets that all sessions and pings to one server share.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>

// The server.
struct MapedUdpSocketKey {
    uint32_t dwIP = 0;
    uint16_t wPort = 0;

    auto operator<=>(const MapedUdpSocketKey&) const = default;
};

enum class MapedUdpSocketFrom { kUnknown, kSessionPing, kConnect, kSessionCreated };

// One use of a socket. Ending it may close sockets that have long been unused.
class MapedUdpSocketHandle {
public:
    virtual ~MapedUdpSocketHandle() = default;

    // 0 when no socket could be opened.
    virtual uint32_t GetSocket() const = 0;
};

using MapedUdpSocketPtr = std::shared_ptr<MapedUdpSocketHandle>;

// Thread-safe.
class IMapUdpSocketManager {
public:
    virtual MapedUdpSocketPtr EnsureUdpSocket(const MapedUdpSocketKey& server,
                                              MapedUdpSocketFrom from) = 0;
    // A socket that a connector has used is kept longer after its last use.
    virtual void MarkMapedUdpSocket(const MapedUdpSocketKey& server, MapedUdpSocketFrom from) = 0;

protected:
    ~IMapUdpSocketManager() = default;
};
