// Threads. An id is the kernel's, as debuggers and process listings show it.
#pragma once

#include "platform/linux/types.h"

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(void* pParameter);

inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

inline constexpr DWORD COINIT_APARTMENTTHREADED = 2;

// nStackSize and dwFlags must be 0. *pdwThreadId, if given, is written before the routine starts.
// Once a wait on the handle has succeeded the thread is gone, thread-local destructors and all, so
// the library that holds its code may be unloaded.
PLATFORM_API HANDLE CreateThread(std::nullptr_t pSecurity, size_t nStackSize,
                                 LPTHREAD_START_ROUTINE pfnRoutine, void* pParameter, DWORD dwFlags,
                                 DWORD* pdwThreadId);

// STILL_ACTIVE while the thread runs.
PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, DWORD* pdwExitCode);

// Both return the previous suspend count, or DWORD(-1). The thread may stop a moment after
// SuspendThread has returned. The first suspension takes over the signal SIGRTMAX - 3.
PLATFORM_API DWORD SuspendThread(HANDLE hThread);
PLATFORM_API DWORD ResumeThread(HANDLE hThread);

// Best effort: it succeeds without effect where the process may not raise a priority.
PLATFORM_API BOOL SetThreadPriority(HANDLE hThread, int nPriority);

PLATFORM_API DWORD GetCurrentThreadId();
PLATFORM_API DWORD GetCurrentProcessId();

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// Only the page size and the number of processors that are online are filled in; the rest is 0.
PLATFORM_API void GetSystemInfo(SYSTEM_INFO* pInfo);

// 0 gives up the rest of the time slice.
PLATFORM_API void Sleep(DWORD dwMilliseconds);

// There are no apartments here.
inline HRESULT CoInitializeEx(std::nullptr_t, DWORD) {
    return S_OK;
}

inline void CoUninitialize() {}
