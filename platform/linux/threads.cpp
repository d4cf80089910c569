#include "platform/linux/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/linux/threadstate.h"
#include "platform/linux/waitable.h"
#include "platform/thread.h"

using platform::Fail;
using platform::ObjectRef;

namespace {

constexpr DWORD kNoSuspendCount = static_cast<DWORD>(-1);

thread_local DWORD t_dwThreadId = 0;

int SuspendSignal() {
    // Programs count up from SIGRTMIN, and debugging tools take the very last ones.
    constexpr int kLeftToDebuggers = 3;
    return SIGRTMAX - kLeftToDebuggers;
}

// A host may block every signal on the thread that starts ours.
void UnblockSuspendSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SuspendSignal());
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

// A join returns a moment before the kernel takes the thread out of the process. The limit is for
// a debugger that holds on to it.
void AwaitRemoval(DWORD dwThreadId) {
    constexpr std::chrono::microseconds kFirstPause(10);
    constexpr std::chrono::seconds kLongestPause(1);
    for (auto pause = kFirstPause; pause < kLongestPause; pause *= 2) {
        if (tgkill(getpid(), dwThreadId, 0) != 0) return;
        std::this_thread::sleep_for(pause);
    }
}

class Thread final : public platform::Waitable {
public:
    Thread(LPTHREAD_START_ROUTINE pfnRoutine, void* pParameter, DWORD* pdwThreadId)
        : m_pfnRoutine(pfnRoutine), m_pParameter(pParameter), m_pdwThreadId(pdwThreadId) {}

    ~Thread() override {
        if (m_bJoinable) pthread_detach(m_thread);
    }

    bool Start(HANDLE hSelf) {
        m_self = platform::AnyObjectRef(hSelf);
        m_bJoinable = pthread_create(&m_thread, nullptr, Run, this) == 0;
        if (!m_bJoinable) {
            m_self = {};
            return false;
        }
        // Only the new thread can learn its id.
        while (m_id == 0) {
            platform::FutexWait(m_id, 0);
        }
        return true;
    }

    void OnThreadEnd() {
        const platform::AnyObjectRef self = std::move(m_self);
        platform::WakeList wakes;
        const std::lock_guard lock(m_lock);
        m_bEnded = true;
        ReleaseWaiters(wakes);
    }

    // 0 once the thread has ended, since the kernel gives the id to another.
    DWORD LiveId() const { return m_bEnded ? 0 : m_id.load(); }

    DWORD ExitCode() {
        if (!m_bEnded) return STILL_ACTIVE;
        AfterWait();
        return m_dwExitCode;
    }

    // Neither takes a lock, which the suspended thread might hold.
    DWORD Suspend() {
        const DWORD dwId = LiveId();
        if (dwId == 0) return Fail(ERROR_ACCESS_DENIED, kNoSuspendCount);
        [[maybe_unused]] static const bool bInstalled = InstallSuspendHandler();
        const DWORD dwPrevious = m_suspendCount++;
        if (dwPrevious == 0) tgkill(getpid(), dwId, SuspendSignal());
        return dwPrevious;
    }

    DWORD Resume() {
        uint32_t dwCount = m_suspendCount;
        while (dwCount > 0 && !m_suspendCount.compare_exchange_weak(dwCount, dwCount - 1)) {
        }
        if (dwCount == 1) platform::FutexWake(m_suspendCount, 1);
        return dwCount;
    }

private:
    using Current = platform::ThreadState<Thread>;

    static void* Run(void* pThread) {
        Thread& thread = Current::Set(static_cast<Thread*>(pThread));
        UnblockSuspendSignal();
        if (thread.m_pdwThreadId) *thread.m_pdwThreadId = GetCurrentThreadId();
        thread.m_id = GetCurrentThreadId();
        platform::FutexWake(thread.m_id, 1);
        thread.m_dwExitCode = thread.m_pfnRoutine(thread.m_pParameter);
        return nullptr;
    }

    static bool InstallSuspendHandler() {
        struct sigaction action = {};
        action.sa_handler = StayWhileSuspended;
        action.sa_flags = SA_RESTART;
        return sigaction(SuspendSignal(), &action, nullptr) == 0;
    }

    static void StayWhileSuspended(int) {
        Thread* pThread = Current::Get();
        if (!pThread) return;
        const int nSavedErrno = errno;
        while (const uint32_t dwCount = pThread->m_suspendCount) {
            platform::FutexWait(pThread->m_suspendCount, dwCount);
        }
        errno = nSavedErrno;
    }

    bool IsSignalled() const override { return m_bEnded; }

    // The thread has to signal while it still runs, so the waiter sees it out.
    void AfterWait() override {
        const std::lock_guard lock(m_joinLock);
        if (!std::exchange(m_bJoinable, false)) return;
        pthread_join(m_thread, nullptr);
        AwaitRemoval(m_id);
    }

    const LPTHREAD_START_ROUTINE m_pfnRoutine;
    void* const m_pParameter;
    DWORD* const m_pdwThreadId;

    platform::AnyObjectRef m_self;  // The running thread's own reference.
    platform::FutexWord m_id{0};
    platform::FutexWord m_suspendCount{0};
    std::atomic<bool> m_bEnded{false};  // Set under m_lock.
    DWORD m_dwExitCode = 0;             // Constant once m_bEnded is set.

    std::mutex m_joinLock;
    pthread_t m_thread{};
    bool m_bJoinable = false;  // Guarded by m_joinLock once the handle has been given out.
};

bool IsThreadPriority(int nPriority) {
    return (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST) ||
           nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL;
}

// A priority is relative to the process's; the kernel clamps the sum.
void SetNiceness(DWORD dwThreadId, int nPriority) {
    constexpr int kNicenessPerLevel = -3;
    const int nBase = getpriority(PRIO_PROCESS, getpid());
    setpriority(PRIO_PROCESS, dwThreadId, nBase + nPriority * kNicenessPerLevel);
}

}  // namespace

HANDLE CreateThread(std::nullptr_t, size_t nStackSize, LPTHREAD_START_ROUTINE pfnRoutine,
                    void* pParameter, DWORD dwFlags, DWORD* pdwThreadId) {
    if (nStackSize != 0 || dwFlags != 0) return Fail<HANDLE>(ERROR_NOT_SUPPORTED);
    HANDLE hThread =
        platform::AddHandle(std::make_unique<Thread>(pfnRoutine, pParameter, pdwThreadId));
    if (!hThread) return nullptr;
    if (ObjectRef<Thread>(hThread)->Start(hThread)) return hThread;
    platform::RemoveHandle(hThread);
    return Fail<HANDLE>(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* pdwExitCode) {
    const ObjectRef<Thread> thread(hThread);
    if (!thread) return FALSE;
    if (!pdwExitCode) return Fail(ERROR_INVALID_PARAMETER);
    *pdwExitCode = thread->ExitCode();
    return TRUE;
}

DWORD SuspendThread(HANDLE hThread) {
    const ObjectRef<Thread> thread(hThread);
    return thread ? thread->Suspend() : kNoSuspendCount;
}

DWORD ResumeThread(HANDLE hThread) {
    const ObjectRef<Thread> thread(hThread);
    return thread ? thread->Resume() : kNoSuspendCount;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    const ObjectRef<Thread> thread(hThread);
    if (!thread) return FALSE;
    if (!IsThreadPriority(nPriority)) return Fail(ERROR_INVALID_PARAMETER);
    if (const DWORD dwId = thread->LiveId()) SetNiceness(dwId, nPriority);
    return TRUE;
}

DWORD GetCurrentThreadId() {
    if (t_dwThreadId == 0) {
        // The thread that forks has another id in the child.
        [[maybe_unused]] static const int nRegistered =
            pthread_atfork(nullptr, nullptr, [] { t_dwThreadId = 0; });
        t_dwThreadId = gettid();
    }
    return t_dwThreadId;
}

DWORD GetCurrentProcessId() {
    return getpid();
}

void GetSystemInfo(SYSTEM_INFO* pInfo) {
    *pInfo = {};
    pInfo->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    pInfo->dwNumberOfProcessors = static_cast<DWORD>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
    } else {
        platform::Waitable::WaitForAny({}, dwMilliseconds);
    }
}

void platform::SetCurrentThreadName(const char* pszName) {
    // The kernel refuses a longer name where we want it cut.
    constexpr size_t kNameSize = 16;
    char szName[kNameSize];
    std::snprintf(szName, sizeof(szName), "%s", pszName);
    pthread_setname_np(pthread_self(), szName);
}
