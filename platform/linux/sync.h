// Critical sections, events, semaphores and waits. Objects have no names and no security
// attributes: those parameters are null.
#pragma once

#include <pthread.h>

#include "platform/linux/types.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Recursive. A pthread mutex, so that ThreadSanitizer checks the lock order.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

PLATFORM_API void InitializeCriticalSection(CRITICAL_SECTION* pSection);

inline void DeleteCriticalSection(CRITICAL_SECTION* pSection) {
    pthread_mutex_destroy(&pSection->mutex);
}

inline void EnterCriticalSection(CRITICAL_SECTION* pSection) {
    pthread_mutex_lock(&pSection->mutex);
}

inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* pSection) {
    return pthread_mutex_trylock(&pSection->mutex) == 0;
}

inline void LeaveCriticalSection(CRITICAL_SECTION* pSection) {
    pthread_mutex_unlock(&pSection->mutex);
}

// A manual-reset event releases every waiter and stays set; an auto-reset event releases one.
PLATFORM_API HANDLE CreateEventW(std::nullptr_t pSecurity, BOOL bManualReset, BOOL bInitialState,
                                 std::nullptr_t pszName);
PLATFORM_API BOOL SetEvent(HANDLE hEvent);
PLATFORM_API BOOL ResetEvent(HANDLE hEvent);

PLATFORM_API HANDLE CreateSemaphoreW(std::nullptr_t pSecurity, LONG nInitialCount,
                                     LONG nMaximumCount, std::nullptr_t pszName);

// Adds nothing when the sum would pass the maximum. pnPreviousCount may be null.
PLATFORM_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG nCount, LONG* pnPreviousCount);

PLATFORM_API DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds);

// Takes the signalled object with the lowest index, and no other. bWaitAll must be FALSE.
PLATFORM_API DWORD WaitForMultipleObjects(DWORD dwCount, const HANDLE* pHandles, BOOL bWaitAll,
                                          DWORD dwMilliseconds);

// Every later use of the handle fails. A wait that is under way keeps the object and goes on.
PLATFORM_API BOOL CloseHandle(HANDLE hObject);
