#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "baselib/wlock.h"
#include "kestrum/session.h"
#include "kestrum/timers.h"
#include "sessionmanager/connect/connectnotify.h"
#include "sessionmanager/globalconfig.h"
#include "sessionmanager/session/ackbatch.h"
#include "sessionmanager/session/ackbuffer.h"
#include "sessionmanager/session/growingring.h"
#include "sessionmanager/session/heartbeat.h"
#include "sessionmanager/session/recvsequence.h"
#include "sessionmanager/session/sessioneventqueue.h"
#include "sessionmanager/session/sessiontiming.h"
#include "sessionmanager/session/tcppacketreader.h"

class CSessionConnector;
class CSessionReconnector;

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
class CWSession final : public IConnectorNotify,
                        public IReconnectorNotify,
                        private ITcpPacketCallback {
public:
    CWSession();
    ~CWSession();

    // The queue is open, and stays so until PreClose or Close has returned.
    BOOL Init(uint16_t wSessionID, CGlobalConfig* pConfig, SessionEventQueue* pQueue,
              const SessionThreads& threads);
    // Takes no lock, and still answers after Close.
    uint16_t GetSessionID() const { return m_wSessionID; }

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
    // Whether Close would have to wait for one of them.
    bool HasThreadAtWork();

    // The manager has checked the pieces: each has its bytes, or is empty.
    HRESULT SendData(MessagePieces message);
    HRESULT SendBuffer(const void* pData, uint32_t dwLength);
    HRESULT GetSessionInfo(SessionInfo* pInfo);
    HRESULT GetOption(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength);
    HRESULT SetOption(uint32_t dwOption, const uint32_t* pdwValue, uint32_t dwLength);
    HRESULT GetUserParam(uint32_t* pdwValue1, uint32_t* pdwValue2);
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
    // The caller leaves the socket open: what was read from it may still be waiting.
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

private:
    // What the two sides have agreed on.
    struct Terms {
        Addressee peer;
        uint16_t wAppID = 0;
        uint8_t bSessionType = SESSION_TYPE_RELIABLE;
        uint8_t bSecurityType = SESSION_SECURITY_NONE;
        ISessionSecurity* pSecurity = nullptr;
        bool bAccepted = false;
    };

    // The way to the peer. The socket is 0 between connections.
    struct Link {
        Route route;
        uint32_t dwLocalIP = 0;
        uint16_t wLocalPort = 0;
        ServerAddr server{};
        BOOL bShareTcp = FALSE;
        uint32_t dwListenSock = 0;
        MapedUdpSocketPtr pMapedSocket;
        // The listen's or the handle's UDP socket, never to be closed here. Known for longer than
        // either, since a connector may report it after the session has ended.
        uint32_t dwBorrowedSock = 0;
        // The TCP socket of the reconnect request that was accepted last, until the peer uses it.
        uint32_t dwPendingSock = 0;
        uint16_t wPeerLastRecvSeq = 0;  // from that request
    };

    struct Application {
        NotifyInfo notify;
        SessionEventQueue* pQueue = nullptr;  // null once the application has closed the session
        uint32_t nUnnotifiedEvent = 0;        // whose notification has to be made again
    };

    struct Sending {
        AckBuffer ackBuffer;
        bool bWriteRefused = false;  // by the socket, for the last packet that was written at once
        bool bAckBlocked = false;    // an E_PENDING has not had its SESSION_EVENT_WRITABLE
        uint32_t dwBlockedCount = 0;
        uint32_t dwBlockedLogTick = 0;
        uint32_t dwLastSendTick = 0;
    };

    // Bytes from the TCP socket that have not been parsed, and whichever of the two holds them.
    struct UnreadBytes {
        ByteView bytes;
        NetEventPtr event;
        std::vector<uint8_t> remainder;
    };

    // Lasts as long as one TCP socket.
    struct Inflow {
        GrowingRing<UnreadBytes> backlog;
        bool bPaused = false;
        bool bEndFollows = false;  // the socket has closed behind the backlog
    };

    struct Closing {
        bool bLingering = false;
        bool bEndReported = false;  // by OnTimer
        uint32_t dwTick = 0;
    };

    struct Switches {
        uint32_t dwFastTimers = 0;
        uint32_t dwReconnect = 1;
        uint32_t dwFirstRecvCheck = 1;
    };

    struct Traffic {
        uint32_t dwWindowStart = 0;
        uint32_t dwPacketsSent = 0;
        uint32_t dwPacketsReceived = 0;
        uint64_t nBytesSent = 0;
        uint64_t nBytesReceived = 0;
    };

    enum class DataResult { kDone, kNoMemory, kUndecipherable };

    // Everything below needs the lock.

    static uint32_t Now() { return static_cast<uint32_t>(GetTickCount()); }
    IWNetwork* Network() const { return m_pConfig->Network(); }
    const CMsgWriter& Writer() const { return m_pConfig->Writer(); }
    uint32_t Sock() const { return m_link.route.dwSock; }
    bool IsTcp() const { return m_link.route.bTcp; }
    bool IsOwnSock(uint32_t dwSock, bool bTcp) const {
        return dwSock != 0 && dwSock == Sock() && bTcp == IsTcp();
    }
    bool IsReliable() const { return m_terms.bSessionType == SESSION_TYPE_RELIABLE; }
    bool IsAppClosed() const { return !m_app.pQueue; }
    bool IsAppBehind() const { return !IsAppClosed() && m_app.pQueue->IsCongested(); }
    bool PeerHasHeartbeats() const { return m_terms.peer.bVersion >= kHeartbeatVersion; }

    // session.cpp: beginning, states and events
    void OnSessionConnected();
    bool TakeConnection(Connection connection);
    void SetState(SessionState state);
    BOOL AnnounceEvent(uint32_t nEventType, SessionEventQueue::PushResult result);
    void NotifySessionEvent(uint32_t nEventType);
    void RepeatFailedNotification();

    // sessionclose.cpp
    void SignalConnectorsToStop();
    void Linger();
    void SendBye();
    void CloseWithBye();
    void CloseAndNotify();
    void CloseSocket();
    void ClosePendingSocket();
    void DropUnreadBytes();
    void ResetForNextLife();

    // sessionoptions.cpp
    void ApplyTimeout(uint32_t dwMs);
    void SetOwnOption(uint32_t dwOption, uint32_t dwValue);
    std::optional<uint32_t> GetOwnOption(uint32_t dwOption) const;

    // sessionsend.cpp
    HRESULT RefuseBlockedSend();
    HRESULT InternalSendReliable(MessagePieces message, uint64_t nLength);
    HRESULT InternalSendUnReliable(MessagePieces message, uint64_t nLength);
    void GrowUdpSendQueue();
    HRESULT ResendFailedPackets();
    void CheckSendAck(uint32_t dwNow);
    void GatherAck(uint32_t dwNow);
    void SendOwedAck();
    void SendGatheredAcks();
    void OnAck(uint16_t wSeq);
    void CheckWritable();

    // sessionrecvtcp.cpp
    void ReadTcp(UnreadBytes unread);
    void ReadBacklog();
    ReadResult Parse(UnreadBytes& unread);
    void UpdateFlowControl();
    bool IsReading() const { return !m_inflow.bPaused && m_inflow.backlog.IsEmpty(); }
    void ResumeIfPossible();
    ReadResult OnTcpPacket(const SessionPacketHeader& header, IWBuffer* pPacket) override;
    ReadResult OnTcpDataPacket(IWBuffer* pPacket);
    DataResult QueueTcpData(IWBuffer* pPacket);
    ReadResult OnUndeliverable(DataResult result);

    // sessionrecv.cpp: what both transports share, and UDP
    DataResult SetPayload(SESSION_EVENT2& event, std::span<uint8_t> payload);
    BOOL PushData(SessionEventPtr event);
    void CountReceived(uint32_t dwBytes);
    void ForwardResponse(NetEventPtr& event);
    void OnOwnDatagram(uint8_t bPacketType, NetEventPtr& datagram);
    void FollowAddresses(const WNET_EVENT& datagram);
    void OnUdpDataPacket(NetEventPtr& datagram);

    // sessiontimers.cpp
    void UpdateMainTimer();
    void CheckSessionTimeout();
    void CheckLingering(uint32_t dwNow);
    void CheckConnected(uint32_t dwNow);
    void CheckReceiveRate(uint32_t dwNow);
    void OnHeartbeatTimer(uint32_t dwTimerID);
    void MarkAlive() { m_heartbeat.MarkAlive(Now()); }
    void OnHeartbeat();
    void OnHeartbeatAck();

    // sessionrecovery.cpp
    void OnDisconnect();
    void DeleteConnectors();
    bool StartReconnector();
    bool CheckReconnectRequest(const SessionReconnectRequest& request, bool bTcp) const;
    bool OnReconnectRequest(const SessionReconnectRequest& request, const Route& route);
    void AdoptSocket(uint32_t dwSock, const WNET_EVENT& event);
    void ResumeAfterReconnect();

    static constexpr uint8_t kHeartbeatVersion = 3;

    std::atomic<uint16_t> m_wSessionID = 0;

    VIDIZAVO::WLock m_lock;  // Guards every field below.
    CGlobalConfig* m_pConfig = nullptr;
    SessionThreads m_threads;
    SessionState m_state = SESSION_STATE_CLOSED;
    Terms m_terms;
    Link m_link;
    Application m_app;
    Closing m_closing;
    Switches m_switches;
    Traffic m_traffic;

    Sending m_sending;
    CTcpPacketReader m_reader;
    Inflow m_inflow;
    RecvSequence m_received;
    AckBatch m_dueAcks;  // empty whenever the lock is free
    bool m_bHadData = false;

    SessionTiming m_timing;
    PvTimerNotify m_timerNotify;
    std::shared_ptr<IPvTimer> m_pMainTimer;
    Heartbeat m_heartbeat;
    uint32_t m_dwConnectedTick = 0;
    uint32_t m_dwDisconnectTick = 0;

    std::unique_ptr<CSessionConnector> m_pConnector;
    std::unique_ptr<CSessionReconnector> m_pReconnector;
};
