#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sessionmanager/connect/connectattempt.h"
#include "sessionmanager/connect/connectnotify.h"
#include "sessionmanager/connect/serveritem.h"
#include "sessionmanager/manager/inboxthread.h"

// Opens an outgoing session on a thread of its own: tries the addresses of a link, best first,
// until one accepts. It reports once, unless it is stopped first. Responses from shared sockets
// come in through Forward.
//
// Init, Start and SetStop are the owner's, one at a time. SignalStop stops it without waiting.
class CSessionConnector final : public InboxThread, private IAttemptOwner {
public:
    ~CSessionConnector() override;

    // Both outlive the thread.
    BOOL Init(CGlobalConfig* pConfig, IConnectorNotify* pNotify);
    // dwUdpListenSock is the listen's socket to send from, or 0.
    BOOL Start(const char* pszAddrLink, uint32_t dwSessionType, uint16_t wDstAppID,
               uint16_t wSessionID, uint32_t dwUdpListenSock, BOOL bShareTcp);
    // Waits for the thread's end, and so for a report that is under way.
    void SetStop();

private:
    struct Accepted {
        Connection connection;
        SessionConnectResponse response;
        MapedUdpSocketPtr pMapedSocket;
    };

    void Run() override;
    std::optional<Accepted> Connect();
    std::optional<Accepted> ConnectServerItem(const SelectedServer& server);
    // Over UDP with shared sockets on, and no listen's socket to send from.
    bool UsesMapedSocket(const ServerAddr& server) const;
    // Empty only when there is no memory.
    MapedUdpSocketPtr MapedSocketFor(const SelectedServer& server) const;
    static bool Exchange(ConnectAttempt& attempt, IWBuffer* pRequest);

    Verdict Judge(const SessionConnectResponse& response) override;
    void OnTcpRequestSent(const ServerAddr& server, uint32_t dwSock) override;
    void OnSockClosed(uint32_t nEventType) override;

    // Written only while the thread does not run.
    CGlobalConfig* m_pConfig = nullptr;
    IConnectorNotify* m_pNotify = nullptr;
    std::string m_addrLink;
    uint32_t m_dwSessionType = 0;
    uint32_t m_dwUdpListenSock = 0;
    uint16_t m_wDstAppID = 0;
    uint16_t m_wSessionID = 0;
};
