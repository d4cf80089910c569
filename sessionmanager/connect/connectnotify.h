// How a connector and a reconnector report to their session: once, on their own thread. After the
// report they wait for no lock that the session's callers hold, so that they can be joined there.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrum/session.h"
#include "sessionmanager/manager/mapedudpsocket.h"

class ISessionSecurity;

// A socket on which the peer has accepted a request. It passes to the session, with the security
// object and with the events that are still queued on it; its notifications still name the
// reporting thread.
struct Connection {
    ServerAddr server{};
    uint32_t dwSock = 0;
    uint32_t dwLocalIP = 0;
    uint16_t wLocalPort = 0;
    ISessionSecurity* pSecurity = nullptr;
    uint8_t bSecurityType = 0;
    // Over TCP, the bytes that were read behind the response. They go before the queued events.
    std::vector<uint8_t> remainder;
};

class IConnectorNotify {
public:
    // The handle is empty unless the socket is a shared one.
    virtual void OnConnected(Connection connection, uint8_t bPeerVersion, uint16_t wPeerSessionID,
                             MapedUdpSocketPtr pMapedSocket) = 0;
    virtual void OnConnectFailed() = 0;

protected:
    ~IConnectorNotify() = default;
};

class IReconnectorNotify {
public:
    virtual void OnReconnected(Connection connection, uint16_t wPeerLastRecvSeq) = 0;
    virtual void OnReconnectFailed() = 0;

protected:
    ~IReconnectorNotify() = default;
};
