#include "sessionmanager/manager/udpacceptitems.h"

#include "baselib/netutil.h"
#include "baselib/nomemory.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

UdpAcceptItems::Requester::Requester(const AcceptedRequest& request)
    : dwSock(request.route.dwSock),
      dwIP(request.route.dwRemoteIP),
      wPort(request.route.wRemotePort),
      wSessionID(request.wPeerSessionID),
      wAppID(request.wAppID) {}

uint16_t UdpAcceptItems::Admit(const AcceptedRequest& request) {
    const Requester requester(request);
    WAutoLock lock(&m_lock);
    const uint32_t dwNow = GetTickCount();
    if (const auto known = m_idsByRequester.find(requester); known != m_idsByRequester.end()) {
        m_items[known->second].dwRefreshTick = dwNow;
        return known->second;
    }

    const uint16_t wSessionID = m_pIds->AllocSessionId();
    if (wSessionID == 0) return 0;
    const bool bStored = VIDIZAVO::TryToAllocate([&] {
        m_items[wSessionID] = {request, dwNow};
        m_idsByRequester[requester] = wSessionID;
    });
    if (!bStored) {
        m_items.erase(wSessionID);
        m_pIds->FreeSessionId(wSessionID);
        return 0;
    }
    SESSION_ERROR(
        "Received udp session request,local sessionid = %d,peer sessionid = %d,session type = %d,sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
        wSessionID, request.wPeerSessionID, request.bSessionType, request.route.dwSock,
        IPToString(request.dwLocalIP).c_str(), request.wLocalPort,
        IPToString(request.route.dwRemoteIP).c_str(), request.route.wRemotePort);
    return wSessionID;
}

std::optional<AcceptedRequest> UdpAcceptItems::Take(uint16_t wSessionID, uint32_t dwSock) {
    WAutoLock lock(&m_lock);
    const auto item = m_items.find(wSessionID);
    if (item == m_items.end() || item->second.request.route.dwSock != dwSock) return std::nullopt;
    const AcceptedRequest request = item->second.request;
    Erase(item);
    return request;
}

void UdpAcceptItems::CheckUdpAcceptTimeout() {
    WAutoLock lock(&m_lock);
    const uint32_t dwNow = GetTickCount();
    for (auto item = m_items.begin(); item != m_items.end();) {
        if (dwNow - item->second.dwRefreshTick < kTimeoutMs) {
            ++item;
            continue;
        }
        const AcceptedRequest& request = item->second.request;
        SESSION_ERROR(
            "Udp accept item timeout,local sessionid = %d,peer sessionid = %d,sessiontype = %d,sock = %d,RemoteIP = %s,RemotePort = %d.\n",
            item->first, request.wPeerSessionID, request.bSessionType, request.route.dwSock,
            IPToString(request.route.dwRemoteIP).c_str(), request.route.wRemotePort);
        m_pIds->FreeSessionId(item->first);
        item = Erase(item);
    }
}

void UdpAcceptItems::DropApplication(uint16_t wAppID) {
    WAutoLock lock(&m_lock);
    for (auto item = m_items.begin(); item != m_items.end();) {
        if (item->second.request.wAppID != wAppID) {
            ++item;
            continue;
        }
        m_pIds->FreeSessionId(item->first);
        item = Erase(item);
    }
}

void UdpAcceptItems::Clear() {
    WAutoLock lock(&m_lock);
    m_items.clear();
    m_idsByRequester.clear();
}

UdpAcceptItems::Items::iterator UdpAcceptItems::Erase(Items::iterator item) {
    m_idsByRequester.erase(Requester(item->second.request));
    return m_items.erase(item);
}
