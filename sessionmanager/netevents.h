// Network events as the session manager handles them.
#pragma once

#include <cstdint>

#include "baselib/neteventptr.h"
#include "kestrum/network.h"

using VIDIZAVO::DataOf;
using VIDIZAVO::NetEventPtr;
using VIDIZAVO::NetEventReturner;

// A socket's user value routes its events: 0 for listens, shared sockets and connections that
// nobody has claimed, then the session ids, then the raw applications'.
inline constexpr uint32_t kFirstRawAppID = 0x10000;

// Where packets go. Over TCP the socket alone says it.
struct Route {
    uint32_t dwSock = 0;
    bool bTcp = false;
    uint32_t dwRemoteIP = 0;
    uint16_t wRemotePort = 0;
};

// The way back to the sender of a data event.
inline Route ReplyRoute(uint32_t dwSock, const WNET_EVENT& event) {
    return {dwSock, event.nEventType == WNET_EVENT_TCP_DATA, event.dwRemoteIP, event.wRemotePort};
}

// Called on a working thread, with each socket's events in order.
class INetworkMsgCallback {
public:
    virtual void OnUdpRecvComplete(uint32_t dwSock, NetEventPtr& event) = 0;
    virtual void OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event) = 0;
    // For kMsgResumeSession.
    virtual void OnResumeSession(uint16_t /*wSessionID*/) {}

protected:
    ~INetworkMsgCallback() = default;
};
