#pragma once

#include <cstdint>

#include "sessionmanager/connect/connectattempt.h"
#include "sessionmanager/connect/connectnotify.h"
#include "sessionmanager/manager/inboxthread.h"

// The session that is to be taken up again.
struct ReconnectParams {
    ServerAddr server{};
    uint32_t dwSessionType = 0;
    uint16_t wDstAppID = 0;
    uint16_t wSessionID = 0;
    uint16_t wPeerSessionID = 0;
    uint8_t bVersion = kProtocolVersion;
    uint8_t bSecurityType = 0;
    uint16_t wLastRecvSeq = 0;
    uint32_t dwBudgetMs = 0;       // no attempt begins after this time
    uint32_t dwUdpListenSock = 0;  // the listen's socket to send from, or 0
    MapedUdpSocketPtr pMapedSocket;
    BOOL bShareTcp = FALSE;  // has no effect
};

// Takes an outgoing session up again on a thread of its own: asks the same server address until
// that accepts or refuses, or the budget is used. It reports once; one that is stopped reports a
// failure or nothing. Responses from shared sockets come in through Forward.
//
// Init, Start and SetStop are the owner's, one at a time. SignalStop stops it without waiting.
class CSessionReconnector final : public InboxThread, private IAttemptOwner {
public:
    ~CSessionReconnector() override;

    // Both outlive the thread.
    BOOL Init(CGlobalConfig* pConfig, IReconnectorNotify* pNotify);
    BOOL Start(ReconnectParams params);
    // Waits for the thread's end, and so for a report that is under way.
    void SetStop();

    // How each attempt within that budget is timed.
    static ConnectAttempt::Timing TimingFor(uint32_t dwBudgetMs);

private:
    // The numbers appear in the log.
    enum class Result { kReconnected = 0, kRefused = -1, kFailed = -2, kNoMemory = -3 };

    void Run() override;
    // Reports a success itself.
    Result ReconnectOnce();
    RefPtr<IWBuffer> MakeRequest() const;

    Verdict Judge(const SessionConnectResponse& response) override;

    // Written only while the thread does not run.
    CGlobalConfig* m_pConfig = nullptr;
    IReconnectorNotify* m_pNotify = nullptr;
    ReconnectParams m_params;
};
