#include "sessionmanager/manager/workingthread.h"

#include <iterator>

#include "baselib/popfilter.h"
#include "sessionmanager/threadmessages.h"

namespace {

constexpr DWORD kWaitMs = 50;

// A full TCP queue. A socket that has more is being refilled as fast as it is drained, and would
// keep the thread from all the others.
constexpr uint32_t kEventsPerTurn = 1000;

}  // namespace

BOOL CWorkingThread::Start(IWNetwork* pNetwork, INetworkMsgCallback* pCallback,
                           VIDIZAVO::WLock* pOrderLock) {
    if (!pNetwork || !pCallback) return FALSE;
    if (IsRunning()) return TRUE;
    m_pNetwork = pNetwork;
    m_pCallback = pCallback;
    m_pOrderLock = pOrderLock;
    Pause(FALSE);
    if (!StartThread()) return FALSE;
    SetThreadPriority(THREAD_PRIORITY_HIGHEST);
    return TRUE;
}

void CWorkingThread::Stop() {
    StopThread();
}

void CWorkingThread::Pause(BOOL bPause) {
    bPause ? m_resumeEvent.Reset() : m_resumeEvent.Set();
    m_bPaused = bPause != FALSE;
}

void CWorkingThread::GetTcpNotify(NotifyInfo* pNotify) const {
    GetMsgNotify(pNotify, kMsgTcpEvents);
}

void CWorkingThread::GetUdpNotify(NotifyInfo* pNotify) const {
    GetMsgNotify(pNotify, kMsgUdpEvents);
}

DWORD CWorkingThread::ThreadProc() {
    // The stop event too: a callback may pause the thread again after its owner has resumed it.
    const HANDLE pauseEnds[] = {m_resumeEvent.GetHandle(), GetStopEvent()};
    RunMessageLoop(kWaitMs, [&](const MSG& msg) {
        HandleMessage(msg);
        if (m_bPaused) WaitForMultipleObjects(std::size(pauseEnds), pauseEnds, FALSE, INFINITE);
    });
    return 0;
}

void CWorkingThread::HandleMessage(const MSG& msg) {
    if (msg.message == kMsgTcpEvents || msg.message == kMsgUdpEvents) {
        Drain(msg.message, static_cast<uint32_t>(msg.lParam));
    } else if (msg.message == kMsgResumeSession) {
        m_pCallback->OnResumeSession(static_cast<uint16_t>(msg.lParam));
    }
}

void CWorkingThread::Drain(UINT nMessage, uint32_t dwSock) {
    for (uint32_t dwHandled = 1;
         !IsStopRequested() && HandleNextEvent(nMessage == kMsgTcpEvents, dwSock); ++dwHandled) {
        // The socket notifies only when its queue was empty, so the next turn is ours to ask for.
        if (dwHandled % kEventsPerTurn == 0 && PostMessage(this, nMessage, 0, dwSock)) return;
    }
}

bool CWorkingThread::HandleNextEvent(bool bTcp, uint32_t dwSock) {
    VIDIZAVO::WAutoLock lock(m_pOrderLock);
    const auto pop = [&] {
        if (!bTcp) return m_pNetwork->PopupUdpMsg(dwSock, 0);
        const VIDIZAVO::PopOnlyNotifiedEvents ours;
        return m_pNetwork->PopupTcpMsg(dwSock, 0);
    };
    NetEventPtr event(pop(), {m_pNetwork});
    if (!event) return false;
    bTcp ? m_pCallback->OnTcpRecvComplete(dwSock, event)
         : m_pCallback->OnUdpRecvComplete(dwSock, event);
    return true;
}

BOOL CWorkingThreadManager::Start(IWNetwork* pNetwork, INetworkMsgCallback* pCallback) {
    return m_tcpThread.Start(pNetwork, pCallback, &m_tcpOrderLock) &&
           m_udpThread.Start(pNetwork, pCallback);
}

void CWorkingThreadManager::Stop() {
    m_tcpThread.Stop();
    m_udpThread.Stop();
}

void CWorkingThreadManager::GetNotify(NotifyInfo* pTcp, NotifyInfo* pUdp) const {
    GetTcpNotify(pTcp);
    GetUdpNotify(pUdp);
}
