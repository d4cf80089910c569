#pragma once

#include <cstdint>
#include <optional>

#include "kestrum/memory.h"
#include "sessionmanager/connect/connectnotify.h"
#include "sessionmanager/connect/responsereader.h"
#include "sessionmanager/globalconfig.h"
#include "sessionmanager/manager/inboxthread.h"

// What a connector and a reconnector do differently within an attempt.
class IAttemptOwner {
public:
    enum class Verdict { kIgnored, kAccepted, kRefused };

    // For each response to the local session. An accepted one names a security type that exists.
    virtual Verdict Judge(const SessionConnectResponse& response) = 0;
    // For the owner's log.
    virtual void OnTcpRequestSent(const ServerAddr& /*server*/, uint32_t /*dwSock*/) {}
    virtual void OnSockClosed(uint32_t /*nEventType*/) {}

protected:
    ~IAttemptOwner() = default;
};

// One request to one server address, and the wait for its response. It lives on its thread, whose
// messages it takes. A socket that it opened is closed with it, unless that has been handed over.
class ConnectAttempt {
public:
    enum class Outcome { kAccepted, kRefused, kSockClosed, kTimedOut, kStopped };

    struct Timing {
        uint32_t dwTimeoutMs;
        uint32_t dwResendMs;  // over UDP
    };

    ConnectAttempt(const CGlobalConfig& config, InboxThread& thread, IAttemptOwner& owner,
                   const ServerAddr& server, uint16_t wSessionID);
    ~ConnectAttempt();
    ConnectAttempt(const ConnectAttempt&) = delete;
    ConnectAttempt& operator=(const ConnectAttempt&) = delete;

    static bool RunsOverUdp(const ServerAddr& server);

    // Over UDP it takes the first of the two shared sockets that is given, and opens one only
    // without them. False when there is no socket. Through a proxy it blocks.
    bool OpenSocket(uint32_t dwUdpListenSock, const MapedUdpSocketPtr& pMapedSocket);
    uint32_t Sock() const { return m_connection.dwSock; }

    // Ends at once when the thread is asked to stop.
    Outcome Run(IWBuffer* pRequest, Timing timing);

    // After kAccepted.
    const SessionConnectResponse& Response() const { return m_response; }
    Connection TakeConnection();

private:
    bool IsTcp() const { return m_connection.server.wAddrType == ADDR_TYPE_TCP; }
    bool IsStopping() const;
    bool IsOver();
    UINT SocketMessage() const;
    uint32_t OpenOwnSocket() const;
    void SendRequest() const;
    void OnMessage(const MSG& msg);
    void DrainOwnSocket();
    void ProcessEvent(const WNET_EVENT& event);
    void OnTcpData(const WNET_EVENT& event);
    void OnDatagram(const WNET_EVENT& event);
    void OnResponse(const SessionConnectResponse& response, const WNET_EVENT& event);

    const CGlobalConfig& m_config;
    InboxThread& m_thread;
    IAttemptOwner& m_owner;
    const uint16_t m_wSessionID;

    Connection m_connection;
    bool m_bOwnsSock = false;
    IWBuffer* m_pRequest = nullptr;
    uint32_t m_dwStartTime = 0;
    uint32_t m_dwTimeoutMs = 0;
    ResponseReader m_reader;
    SessionConnectResponse m_response;
    std::optional<Outcome> m_outcome;
};
