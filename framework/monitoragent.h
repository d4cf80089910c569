#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "framework/monitorprotocol.h"
#include "kestrum/frameunknown.h"
#include "kestrum/monitoragent.h"
#include "kestrum/network.h"
#include "kestrum/refptr.h"
#include "kestrum/session.h"
#include "kestrum/timers.h"

// One connection and one timer, both served by the agent's own thread. Thread-safe.
//
// Lock order: m_runLock, m_lock, then the session manager, the network and the timer wheel, which
// only ever post to the thread.
class MonitorAgent final : public FRAMEWORKSDK::CFrameUnknown,
                           public IMonitorAgent,
                           public VIDIZAVO::WThread {
public:
    static constexpr UINT kMsgNetwork = 0x465;
    static constexpr UINT kMsgTimer = 0x466;

    explicit MonitorAgent(IUnknown* pOuter) : CFrameUnknown(L"MonitorAgent", pOuter) {}
    ~MonitorAgent() override;

    // No reference is taken.
    void Init(IUnknown* pFramework);

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    BOOL Start(const char* pszHost, uint32_t dwPort, const char* pszAppID, const char* pszToken,
               const char* pszUserID) override;
    BOOL Stop() override;
    BOOL Report(const char* pszPayload, const char* pszService) override;

private:
    enum class State {
        kIdle,
        kConnectingToDispatcher,
        kAddressRequested,
        kConnectingToServer,
        kLoginSent,
        kLoggedIn,
        kDisconnected,
    };

    // Made by Start, so that keeping the link up needs no memory for them.
    struct Texts {
        std::string addrLink;
        monitor::Message addressRequest;
        monitor::Message login;  // Holds the token: never log it.
        monitor::Message logout;
        monitor::Message heartbeat;
    };

    DWORD ThreadProc() override;
    void OnTimer();
    // False when the socket has no more events, or is not the current one.
    bool HandleNextEvent(uint32_t dwSock);

    // All of these need m_lock.
    bool Acquire();
    void Connect();
    void OpenSock(uint32_t dwIP, uint16_t wPort, State connecting);
    void CloseSock();
    void SetState(State state);
    bool HasSentLogin() const {
        return m_state == State::kLoginSent || m_state == State::kLoggedIn;
    }
    void OnConnected();
    void OnData(std::span<const uint8_t> data);
    // False when it ended the connection that the answer came on.
    bool OnAnswer(const monitor::Answer& answer);
    void Heartbeat();
    void LogOut();
    void SendLogout();
    // A WNET_RESULT.
    uint32_t Send(const monitor::Message& message);

    // Held throughout Start and Stop. The thread never takes it.
    VIDIZAVO::WLock m_runLock;

    VIDIZAVO::WLock m_lock;
    // Changed under m_lock.
    std::atomic<State> m_state = State::kIdle;

    // Guarded by m_lock.
    IUnknown* m_pFramework = nullptr;
    RefPtr<ISessionManager2> m_pSessionManager;
    RefPtr<IWNetwork> m_pNetwork;
    RefPtr<IPvTimerManager> m_pTimerManager;
    std::shared_ptr<IPvTimer> m_pTimer;
    uint32_t m_dwLastAnswerTime = 0;
    Texts m_texts;
    uint32_t m_dwSock = 0;
    std::unique_ptr<monitor::FrameBuffer> m_pSendBuffer;
    std::unique_ptr<monitor::FrameReader> m_pReader;
};
