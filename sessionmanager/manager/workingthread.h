#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/whandle.h"
#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "kestrum/network.h"
#include "sessionmanager/netevents.h"

// Takes the events of the sockets that notify it and hands them to a callback.
class CWorkingThread final : public VIDIZAVO::WThread {
public:
    CWorkingThread() : WThread("SessionWorkingThread") {}
    ~CWorkingThread() override { Stop(); }

    // Threads between which a socket can pass share an order lock. It is held from taking an event
    // until the callback has returned, so that neither overtakes the other.
    BOOL Start(IWNetwork* pNetwork, INetworkMsgCallback* pCallback,
               VIDIZAVO::WLock* pOrderLock = nullptr);
    void Stop();

    // Takes effect when the thread has finished its current message. From any thread.
    void Pause(BOOL bPause);

    void GetTcpNotify(NotifyInfo* pNotify) const;
    void GetUdpNotify(NotifyInfo* pNotify) const;

    DWORD ThreadProc() override;

private:
    void HandleMessage(const MSG& msg);
    void Drain(UINT nMessage, uint32_t dwSock);
    bool HandleNextEvent(bool bTcp, uint32_t dwSock);

    std::atomic<bool> m_bPaused = false;
    VIDIZAVO::WEvent m_resumeEvent{VIDIZAVO::WEvent::kManualReset};

    // Constant while the thread runs.
    INetworkMsgCallback* m_pCallback = nullptr;
    IWNetwork* m_pNetwork = nullptr;
    VIDIZAVO::WLock* m_pOrderLock = nullptr;
};

// The session manager's two threads: one for all its TCP sockets and one for all its UDP sockets.
class CWorkingThreadManager {
public:
    // FALSE when either thread could not start.
    BOOL Start(IWNetwork* pNetwork, INetworkMsgCallback* pCallback);
    void Stop();

    void GetNotify(NotifyInfo* pTcp, NotifyInfo* pUdp) const;
    void GetTcpNotify(NotifyInfo* pNotify) const { m_tcpThread.GetTcpNotify(pNotify); }
    void GetUdpNotify(NotifyInfo* pNotify) const { m_udpThread.GetUdpNotify(pNotify); }

    // For the threads that take TCP sockets over. It comes before every other lock.
    VIDIZAVO::WLock* TcpOrderLock() { return &m_tcpOrderLock; }

private:
    VIDIZAVO::WLock m_tcpOrderLock;
    CWorkingThread m_tcpThread;
    CWorkingThread m_udpThread;
};
