#pragma once

#include <cstdint>
#include <utility>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "kestrum/frameunknown.h"
#include "kestrum/session.h"
#include "kestrum/timers.h"
#include "sessionmanager/globalconfig.h"
#include "sessionmanager/manager/appmanager.h"
#include "sessionmanager/manager/listenmanager.h"
#include "sessionmanager/manager/mapedudpsockettable.h"
#include "sessionmanager/manager/rawappmanager.h"
#include "sessionmanager/manager/sessionids.h"
#include "sessionmanager/manager/sessiontable.h"
#include "sessionmanager/manager/udpacceptitems.h"
#include "sessionmanager/manager/workingthread.h"
#include "sessionmanager/netevents.h"

// The session manager component. It answers the host, routes the events of its sockets, and on its
// own thread delivers the sessions' timers and sweeps up. Thread-safe.
//
// Lock order: m_runLock or m_acceptLock, the session table's, a session's own; then the closed
// list's, the queue table's or the shared sockets'; then the listen manager's or an event queue's;
// then the network's and the timer wheel's.
class CWSessionManager final : public ISessionManager,
                               public ISessionManager2,
                               public FRAMEWORKSDK::CFrameUnknown,
                               private VIDIZAVO::WThread,
                               private IWTimer,
                               private INetworkMsgCallback {
public:
    explicit CWSessionManager(IUnknown* pOuter);
    ~CWSessionManager() override;

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    // What a failed start has done stays until Stop. Both may be repeated.
    HRESULT Start(IUnknown* pFramework, BOOL bRunServer) override;
    HRESULT Stop() override;

    uint32_t ListenUdp(uint32_t dwIP, uint16_t wPort) override;
    uint32_t ListenUdp(uint32_t dwIP, uint16_t wPort, BOOL bPublic) override;
    HRESULT RemoveUdpListen(uint32_t dwListen) override;
    uint32_t ListenTcp(uint32_t dwIP, uint16_t wPort) override;
    uint32_t ListenTcp(uint32_t dwIP, uint16_t wPort, BOOL bPublic) override;
    HRESULT RemoveTcpListen(uint32_t dwListen) override;
    HRESULT GetListenAddrList(char* pBuffer, uint32_t* pdwLength, BOOL bTcp, BOOL bUdp) override;

    HRESULT RegisterApplication(uint16_t wAppID, const NotifyInfo* pNotify,
                                uint32_t dwSecurityType) override;
    HRESULT UnregisterApplication(uint16_t wAppID) override;
    uint32_t RegisterRawApplication(const RawAppInfo* pInfo, const NotifyInfo* pNotify) override;
    HRESULT UnregisterRawApplication(uint32_t dwRawAppID) override;
    WNET_EVENT* GetRawEvent(uint32_t dwRawAppID) override;
    HRESULT FreeRawEvent(uint32_t dwRawAppID, WNET_EVENT* pEvent) override;

    uint16_t CreateSession(const char* pszAddrLink, uint32_t dwSessionType, uint16_t wDstAppID,
                           const NotifyInfo* pNotify) override;
    uint16_t CreateSessionWithListen(const char* pszAddrLink, uint32_t dwSessionType,
                                     uint16_t wDstAppID, const NotifyInfo* pNotify,
                                     uint32_t dwUdpListen) override;
    uint16_t CreateSessionEx(const char* pszAddrLink, uint32_t dwSessionType, uint16_t wDstAppID,
                             const NotifyInfo* pNotify, uint32_t dwUdpListen,
                             BOOL bShareTcp) override;
    HRESULT CloseSession(uint16_t wSessionID) override;

    HRESULT SendSessionBuffer(uint16_t wSessionID, const void* pData, uint32_t dwLength) override;
    HRESULT SendSessionDataV(uint16_t wSessionID, const void* const* ppBuffers,
                             const uint32_t* pdwLengths, uint32_t dwCount) override;
    SESSION_EVENT2* GetSessionEvent(uint16_t wSessionID) override;
    HRESULT FreeSessionEvent(uint16_t wSessionID, SESSION_EVENT2* pEvent) override;
    HRESULT GetSessionInfo(uint16_t wSessionID, SessionInfo* pInfo) override;
    HRESULT SetSessionNotify(uint16_t wSessionID, const NotifyInfo* pNotify) override;
    HRESULT SetSessionValues(uint16_t wSessionID, uint32_t dwValue1, uint32_t dwValue2) override;
    HRESULT SetSessionTimeout(uint16_t wSessionID, uint32_t dwMs) override;
    HRESULT SetSessionOption(uint16_t wSessionID, uint32_t dwOption, const uint32_t* pdwValue,
                             uint32_t dwLength) override;
    HRESULT GetSessionOption(uint16_t wSessionID, uint32_t dwOption, uint32_t* pdwValue,
                             uint32_t* pdwLength) override;

    HRESULT SetPreferAddr(uint32_t dwIP) override;
    uint32_t GetServerAddrList(const char* pszAddrLink, uint32_t dwAddrTypeMask,
                               uint32_t dwReserved1, uint32_t dwReserved2,
                               ServerAddr** ppList) override;
    HRESULT FreeServerAddrList(ServerAddr* pList) override;
    BOOL ResetNetWorkProbe() override;
    HRESULT EnableDnsCache(BOOL bEnable) override;

    uint32_t InitPacedCtr(BOOL bPacedCtr, uint32_t dwBitrate) override;
    HRESULT SetSessionManagerParam(uint32_t nParamType, const SessionManagerParam* pParam) override;
    HRESULT GetSessionManagerParam(uint32_t nParamType, SessionManagerParam* pParam) override;

    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT Reserved2(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT Reserved3(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT Reserved4() override { return E_NOTIMPL; }

    // For a caller that plays all the threads on one of its own: it starts no thread, and no
    // server selector, listen or shared socket. The caller hands in the network's events and the
    // timers through the operations below, and the sessions notify the records given. Stop ends
    // it like any start.
    HRESULT StartWithoutThreads(IUnknown* pFramework, BOOL bRunServer,
                                const SessionThreads& threads);
    // Frees every session and pending accept at once, and numbers sessions from 1 again. Peers
    // hear nothing. Overlaps no other operation.
    void DropSessions();

    // From the working threads.
    void OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event) override;
    void OnUdpRecvComplete(uint32_t dwSock, NetEventPtr& event) override;
    void OnResumeSession(uint16_t wSessionID) override;
    // On the manager's thread, for a session's timer.
    void OnSessionTimer(uint16_t wSessionID, uint32_t dwTimerID);

    // Calls visit(CWSession&), during which the session stays alive. False for an unknown id.
    template <typename Visit>
    bool WithSession(uint16_t wSessionID, Visit&& visit) {
        return m_table.WithSession(wSessionID, std::forward<Visit>(visit));
    }

private:
    // Starting, and the manager's thread: sessionmanager.cpp.
    bool StartThreads();
    DWORD ThreadProc() override;
    // The sessions' timers come as messages instead.
    HRESULT OnTimer(uint32_t /*dwTimerId*/) override { return E_FAIL; }

    // The host's operations: sessionmanagerhost.cpp.
    template <typename Result, typename Operation>
    Result WhileStarted(Result otherwise, Operation&& operation);
    template <typename Operation>
    HRESULT CallSession(uint16_t wSessionID, Operation&& operation);
    bool LoadKeys();
    uint16_t StartSession(const ConnectRequest& request, const NotifyInfo& appNotify);

    // Routing, on the working threads: sessionmanagerrouting.cpp.
    void OnSessionTcpEvent(uint32_t dwSock, NetEventPtr& event);
    void OnUnclaimedTcpEvent(uint32_t dwSock, NetEventPtr& event);
    void OnFirstTcpData(uint32_t dwSock, NetEventPtr& event);
    void OnTcpReconnectRequest(uint32_t dwSock, NetEventPtr& event,
                               const SessionReconnectRequest& request);
    void OfferTcpToRawApplications(uint32_t dwSock, NetEventPtr& event);
    void OnUdpClosed(uint32_t dwSock, const WNET_EVENT& event);
    // False when the datagram is none of the session protocol's business.
    bool RouteDatagram(uint32_t dwSock, NetEventPtr& event);
    bool RouteSessionDatagram(uint32_t dwSock, NetEventPtr& event,
                              const SessionPacketHeader& header);
    void DisconnectUdpSessions(uint32_t dwSock);
    void CloseSessionOtherSocket(uint32_t dwSock, bool bTcp);

    // Accepting, on the working threads: sessionmanageraccept.cpp.
    // False when it was refused; a TCP socket is then still nobody's.
    bool AcceptSessionRequest(uint32_t dwSock, const WNET_EVENT& event);
    bool VerifyRequest(const SessionConnectRequest& packet, AcceptedRequest& request);
    bool AcceptOverTcp(const AcceptedRequest& request);
    bool AcceptOverUdp(const AcceptedRequest& request);
    // Makes the session of a pending request, if there is one, for its first datagram.
    bool CompleteUdpAccept(uint16_t wSessionID, uint32_t dwSock, const WNET_EVENT& event);
    void Announce(SessionTable::NewSession session);
    // The id 0 refuses.
    void Respond(const AcceptedRequest& request, uint16_t wSessionID);
    void RefuseReconnect(const SessionReconnectRequest& request, const Route& route);

    // Start and Stop write; the host's operations that need a started manager read. No thread of
    // the library takes it, so they can be joined under it.
    VIDIZAVO::WRWLock m_runLock;
    bool m_bStarted = false;   // Guarded by m_runLock.
    SessionThreads m_threads;  // Written by Start, before any socket exists.

    // Read from finding an application's notify record until its new session has been announced,
    // and written to unregister, so that no session is announced after that has returned.
    VIDIZAVO::WRWLock m_acceptLock;

    CGlobalConfig m_config;
    SessionIds m_ids;
    UdpAcceptItems m_udpAcceptItems{&m_ids};
    CWorkingThreadManager m_workingThreads;
    CAppManager m_apps;
    CRawAppManager m_rawApps;
    CListenManager m_listens;
    MapedUdpSocketTable m_mapedSockets{&m_listens};
    SessionTable m_table{&m_config, &m_ids};
};
