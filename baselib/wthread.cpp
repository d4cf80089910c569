#include "baselib/wthread.h"

#include <new>
#include <optional>
#include <string_view>

#include "baselib/wbaseobject.h"
#include "baselib/wlock.h"
#include "kestrum/refptr.h"
#include "platform/thread.h"

namespace VIDIZAVO {
namespace {

// Input, posted messages, timers, paint and hot keys. QS_ALLEVENTS varies with the headers.
constexpr DWORD kWakeMask = 0x4BF;

// What the starter and the new thread share. Either may be done with it first: the starter can
// give up waiting, and the thread can end and delete its WThread.
struct Launch : WBaseObject {
    WThread* pThread = nullptr;
    WLock publishLock;  // Held by the starter until the handle and the id are stored.
    std::optional<WEvent> queueReady;
};

// The new thread's half of the start. Returns whose body to run.
WThread* CompleteLaunch(Launch& launch) {
    if (launch.queueReady) {
        // The first look at a thread's queue creates it.
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        launch.queueReady->Set();
    }
    WAutoLock lock(&launch.publishLock);
    return launch.pThread;
}

}  // namespace

WThread::WThread(const char* pszName) {
    const std::string_view name = pszName ? pszName : "";
    if (name.size() <= kMaxNameLength) name.copy(m_name.data(), name.size());
}

WThread::~WThread() {
    // Nobody joins a thread that deletes itself.
    if (m_hThread) CloseHandle(m_hThread);
}

BOOL WThread::StartThread(BOOL bWaitForQueue, void* pArgument) {
    if (m_hThread) return TRUE;
    const auto pLaunch = RefPtr<Launch>::Adopt(new (std::nothrow) Launch);
    if (!pLaunch || !GetStopEvent()) return FALSE;
    pLaunch->pThread = pArgument ? static_cast<WThread*>(pArgument) : this;
    if (bWaitForQueue) pLaunch->queueReady.emplace(WEvent::kManualReset);

    m_bStop = false;
    m_stopEvent.Reset();
    {
        WAutoLock lock(&pLaunch->publishLock);
        RefPtr<Launch> pForThread = pLaunch;
        DWORD dwThreadID = 0;
        HANDLE hThread = CreateThread(nullptr, 0, ThreadEntry, pForThread.Get(), 0, &dwThreadID);
        if (!hThread) return FALSE;
        static_cast<void>(pForThread.Detach());
        m_dwThreadID = dwThreadID;
        m_hThread = hThread;
    }
    // From here on a self-deleting object may be gone.
    if (pLaunch->queueReady) pLaunch->queueReady->Wait(kStartTimeoutMs);
    return TRUE;
}

DWORD WINAPI WThread::ThreadEntry(void* pLaunch) {
    WThread* pThread = CompleteLaunch(*RefPtr<Launch>::Adopt(static_cast<Launch*>(pLaunch)));
    return pThread->Run();
}

DWORD WThread::Run() {
    if (m_name.front() != '\0') platform::SetCurrentThreadName(GetName());
    const DWORD dwResult = ThreadProc();
    if (m_bAutoDelete) delete this;
    return dwResult;
}

void WThread::SetAutoDelete(BOOL bAutoDelete) {
    m_bAutoDelete = bAutoDelete != FALSE;
}

DWORD WThread::SuspendThread() {
    return ::SuspendThread(m_hThread);
}

DWORD WThread::ResumeThread() {
    return ::ResumeThread(m_hThread);
}

BOOL WThread::SetThreadPriority(int nPriority) {
    return ::SetThreadPriority(m_hThread, nPriority);
}

BOOL WThread::GetExitCode(DWORD* pExitCode) {
    return GetExitCodeThread(m_hThread, pExitCode);
}

void WThread::StopThread() {
    SignalStop();
    if (!m_hThread) return;
    WaitForSingleObject(m_hThread, INFINITE);
    // Before the handle goes: from then on the system may give the id to another thread.
    m_dwThreadID = 0;
    CloseHandle(m_hThread.exchange(nullptr));
}

void WThread::SignalStop() {
    if (!m_hThread) return;
    m_bStop = true;
    m_stopEvent.Set();
}

DWORD WThread::ThreadProc() {
    return 0;
}

DWORD WThread::GetThreadID() const {
    return m_dwThreadID;
}

bool WThread::IsRunning() const {
    return m_hThread != nullptr;
}

int WThread::WaitForStop(DWORD dwMilliseconds) {
    return m_stopEvent.Wait(dwMilliseconds) || IsStopRequested() ? kWaitStop : kWaitTimeout;
}

int WThread::WaitForMessage(DWORD dwMilliseconds, MSG* pMsg) {
    if (IsStopRequested()) return kWaitStop;
    if (pMsg && TakeMessage(pMsg)) return kWaitMessage;

    HANDLE hStop = GetStopEvent();
    const DWORD dwWait = MsgWaitForMultipleObjects(1, &hStop, FALSE, dwMilliseconds, kWakeMask);
    if (dwWait == WAIT_OBJECT_0 || IsStopRequested()) return kWaitStop;
    const bool bHasInput = dwWait == WAIT_OBJECT_0 + 1;
    return bHasInput && pMsg && TakeMessage(pMsg) ? kWaitMessage : kWaitTimeout;
}

bool WThread::TakeMessage(MSG* pMsg) {
    return PeekMessageW(pMsg, nullptr, 0, 0, PM_REMOVE) != FALSE;
}

void WThread::GetMsgNotify(NotifyInfo* pNotify, UINT nMessage) const {
    pNotify->nNotifyMode = NOTIFY_MODE_THREAD_MESSAGE;
    pNotify->target = GetThreadID();
    pNotify->message = nMessage;
}

BOOL WThread::PostMessage(const WThread* pThread, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    const DWORD dwThreadID = pThread ? pThread->GetThreadID() : 0;
    return dwThreadID != 0 ? PostThreadMessageW(dwThreadID, nMessage, wParam, lParam) : FALSE;
}

}  // namespace VIDIZAVO
