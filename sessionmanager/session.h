#pragma once

#include <cstdint>

#include "kestrum/session.h"
#include "kestrum/timers.h"
#include "sessionmanager/connectnotify.h"
#include "sessionmanager/globalconfig.h"
#include "sessionmanager/sessioneventqueue.h"

// The library's threads, as notify records.
struct SessionThreads {
    NotifyInfo udp;    // kMsgUdpEvents
    NotifyInfo tcp;    // kMsgTcpEvents
    NotifyInfo timer;  // kMsgSessionTimer
};

// A peer's request that an application has accepted.
struct AcceptedRequest {
    uint16_t wPeerSessionID = 0;
    uint8_t bVersion = 0;
    uint8_t bSessionType = 0;
    uint8_t bSecurityType = 0;
    uint16_t wAppID = 0;
    NotifyInfo appNotify;
    Route route;
    uint32_t dwLocalIP = 0;
    uint16_t wLocalPort = 0;
};

// What the application asked for.
struct ConnectRequest {
    const char* pszAddrLink = nullptr;
    uint32_t dwSessionType = 0;
    uint16_t wDstAppID = 0;
    uint32_t dwUdpListenSock = 0;  // the listen's socket to send from, or 0
    BOOL bShareTcp = FALSE;
};

// One session. Pooled: Init begins a life and Close ends it.
//
// Every operation takes the session's own lock, so all are safe from any thread; the manager's
// table lock only keeps the session alive meanwhile. The application is notified under that lock.
class CWSession final : public IConnectorNotify, public IReconnectorNotify {
public:
    // The queue is open, and stays so until PreClose or Close has returned.
    BOOL Init(uint16_t wSessionID, CGlobalConfig* pConfig, SessionEventQueue* pQueue,
              const SessionThreads& threads);
    uint16_t GetSessionID() const;

    // Queues no event and sends nothing.
    BOOL Accept(const AcceptedRequest& request);
    // The connector may report before this returns. FALSE when it could not start.
    BOOL Connect(const ConnectRequest& request, const NotifyInfo& appNotify);
    BOOL PostEvent(uint32_t nEventType);

    // The application is done: the queue and the notify target are not used again. TRUE when the
    // session has ended, FALSE when it lingers to deliver what it has accepted.
    BOOL PreClose();
    // Joins the session's threads, so the caller holds no lock.
    void Close();

    HRESULT SendData(MessagePieces message);
    HRESULT SendBuffer(const void* pData, uint32_t dwLength);
    HRESULT GetSessionInfo(SessionInfo* pInfo);
    HRESULT GetOption(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength);
    HRESULT SetOption(uint32_t dwOption, const uint32_t* pdwValue, uint32_t dwLength);
    HRESULT SetUserParam(uint32_t dwValue1, uint32_t dwValue2);
    HRESULT SetSessionNotify(const NotifyInfo* pNotify);
    HRESULT SetTimeoutValue(uint32_t dwMs);

    // FALSE once a lingering session has ended, and from then on: the manager releases it. A
    // lingering session's timer runs until it has said so, however it ended.
    BOOL OnTimer(uint32_t dwTimerID);

    // A socket whose user value names this session is the session's to close. So is one that
    // brings a reconnect request for it, accepted or not.
    void OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event);
    void OnTcpSendReady();
    void OnTcpSockClosed(uint32_t dwSock);
    // For kMsgResumeSession.
    void OnResume();

    // The event is one whole packet.
    void OnUdpPacket(uint32_t dwSock, NetEventPtr& event);
    // Ignores a socket that the session does not use. The caller closes it.
    void OnUdpSockClosed(uint32_t dwSock);

    void OnConnected(Connection connection, uint8_t bPeerVersion, uint16_t wPeerSessionID,
                     MapedUdpSocketPtr pMapedSocket) override;
    void OnConnectFailed() override;
    void OnReconnected(Connection connection, uint16_t wPeerLastRecvSeq) override;
    void OnReconnectFailed() override;
};
