#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "baselib/whandle.h"
#include "kestrum/notify.h"
#include "platform/kernel.h"

namespace VIDIZAVO {

// One background thread with a message queue and a stop request. A subclass overrides ThreadProc.
//
// StartThread, StopThread and the calls on the thread's handle belong to the owner, one at a time.
// GetThreadID, IsRunning, GetMsgNotify and PostMessage are safe from any thread at any moment.
class WThread {
public:
    // What WaitForStop and WaitForMessage return.
    enum WaitResult : int { kWaitStop = 0, kWaitMessage = 1, kWaitTimeout = 2 };

    static constexpr size_t kMaxNameLength = 127;
    static constexpr DWORD kStartTimeoutMs = 15000;

    // A name that is too long leaves the thread unnamed.
    explicit WThread(const char* pszName = nullptr);

    // Does not stop the thread: the owner calls StopThread first.
    virtual ~WThread();

    // TRUE when a thread exists afterwards. With bWaitForQueue it can be posted to at once, unless
    // it took more than kStartTimeoutMs to start. pArgument is another WThread whose body is run
    // instead of this object's.
    virtual BOOL StartThread(BOOL bWaitForQueue = TRUE, void* pArgument = nullptr);

    // The thread deletes this object when its body returns. The owner leaves it alone once started.
    virtual void SetAutoDelete(BOOL bAutoDelete);

    // The kernel's calls on the thread, with their results.
    virtual DWORD SuspendThread();
    virtual DWORD ResumeThread();
    virtual BOOL SetThreadPriority(int nPriority);
    virtual BOOL GetExitCode(DWORD* pExitCode);

    // Requests the stop and waits for the thread's end, if there is one. Never from the thread.
    virtual void StopThread();

    // Requests the stop without waiting.
    virtual void SignalStop();

    // The body. Its result is the thread's exit code.
    virtual DWORD ThreadProc();

    // 0 when not running. The body sees its own id from its first line on.
    virtual DWORD GetThreadID() const;

    // True from StartThread to StopThread, also when the body has returned.
    virtual bool IsRunning() const;

    // Empty when unnamed.
    const char* GetName() const { return m_name.data(); }

    // kWaitStop or kWaitTimeout.
    int WaitForStop(DWORD dwMilliseconds);

    // Takes a message from the calling thread's queue. A stop request goes before queued messages.
    // With a null pMsg a message only ends the wait, as kWaitTimeout, and stays queued.
    int WaitForMessage(DWORD dwMilliseconds, MSG* pMsg);

    // Aims the record at this thread, which must be running. The user word is left as it is.
    void GetMsgNotify(NotifyInfo* pNotify, UINT nMessage) const;

    // FALSE when the thread is not running.
    static BOOL PostMessage(const WThread* pThread, UINT nMessage, WPARAM wParam = 0,
                            LPARAM lParam = 0);

protected:
    bool IsStopRequested() const { return m_bStop; }

    // For a body that waits on handles of its own as well. Signalled from SignalStop on.
    HANDLE GetStopEvent() const { return m_stopEvent.GetHandle(); }

    // Waits for a message, then calls onMessage(const MSG&) for it and for all behind it, until
    // the queue is empty or a stop is requested. Returns what WaitForMessage returned.
    template <typename OnMessage>
    int PumpMessages(DWORD dwMilliseconds, OnMessage&& onMessage) {
        MSG msg;
        const int nResult = WaitForMessage(dwMilliseconds, &msg);
        if (nResult != kWaitMessage) return nResult;
        do {
            onMessage(msg);
        } while (!IsStopRequested() && TakeMessage(&msg));
        return nResult;
    }

    // The body of a message-driven thread. Until a stop is requested it pumps messages, and calls
    // onRound() after each batch and after each interval without one.
    template <typename OnMessage, typename OnRound>
    void RunMessageLoop(DWORD dwIntervalMs, OnMessage&& onMessage, OnRound&& onRound) {
        while (PumpMessages(dwIntervalMs, onMessage) != kWaitStop) {
            onRound();
        }
    }

    template <typename OnMessage>
    void RunMessageLoop(DWORD dwIntervalMs, OnMessage&& onMessage) {
        RunMessageLoop(dwIntervalMs, onMessage, [] {});
    }

    // Takes a message from the calling thread's queue without waiting, also after a stop request.
    static bool TakeMessage(MSG* pMsg);

private:
    static DWORD WINAPI ThreadEntry(void* pLaunch);
    DWORD Run();

    std::atomic<bool> m_bAutoDelete = false;
    std::atomic<bool> m_bStop = false;
    std::array<char, kMaxNameLength + 1> m_name{};
    std::atomic<DWORD> m_dwThreadID = 0;
    std::atomic<HANDLE> m_hThread = nullptr;
    WEvent m_stopEvent{WEvent::kManualReset};
};

}  // namespace VIDIZAVO
