// Network events as the session manager handles them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "kestrum/network.h"

// A socket's user value routes its events: 0 for listens, shared sockets and connections that
// nobody has claimed, then the session ids, then the raw applications'.
inline constexpr uint32_t kFirstRawAppID = 0x10000;

struct NetEventReturner {
    IWNetwork* pNetwork = nullptr;

    // TCP and UDP events come from one pool.
    void operator()(WNET_EVENT* pEvent) const { pNetwork->FreeTcpEvent(pEvent->dwSock, pEvent); }
};

// A handler that takes one by reference keeps the event by moving it away.
using NetEventPtr = std::unique_ptr<WNET_EVENT, NetEventReturner>;

inline std::span<const uint8_t> DataOf(const WNET_EVENT& event) {
    return {event.pData, event.dwDataLen};
}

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
