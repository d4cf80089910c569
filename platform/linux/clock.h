// Clocks, calendar time and multimedia timers. All of them follow platform/linux/testclock.h.
#pragma once

#include "platform/linux/types.h"

union LARGE_INTEGER {
    LONGLONG QuadPart;
};

// Milliseconds since the system started. The 32-bit forms wrap after 49.7 days.
PLATFORM_API ULONGLONG GetTickCount64();
PLATFORM_API DWORD GetTickCount();
PLATFORM_API DWORD timeGetTime();

PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* pCount);
PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* pFrequency);

PLATFORM_API void GetSystemTimeAsFileTime(FILETIME* pTime);
PLATFORM_API void GetLocalTime(SYSTEMTIME* pTime);

// Fails for a date or time that does not exist. The day of the week is ignored.
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime);
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* pFileTime, SYSTEMTIME* pTime);

// Both shift by the zone's present offset, whatever it was on that date.
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* pUtc, FILETIME* pLocal);
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* pLocal, FILETIME* pUtc);

using MMRESULT = UINT;
using LPTIMECALLBACK = void(CALLBACK*)(UINT nTimerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

inline constexpr UINT TIME_ONESHOT = 0;
inline constexpr UINT TIME_PERIODIC = 1;
inline constexpr UINT TIME_CALLBACK_FUNCTION = 0;
inline constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

PLATFORM_API MMRESULT timeGetDevCaps(TIMECAPS* pCaps, UINT nSize);

// The kernel's timers are fine enough as they are, so these only check the period.
PLATFORM_API MMRESULT timeBeginPeriod(UINT nPeriodMs);
PLATFORM_API MMRESULT timeEndPeriod(UINT nPeriodMs);

// Calls back on a thread of the timer's own. Returns the timer's id, or 0 on failure.
PLATFORM_API MMRESULT timeSetEvent(UINT nDelayMs, UINT nResolutionMs, LPTIMECALLBACK pfnCallback,
                                   DWORD_PTR user, UINT nFlags);

// For a timer set with TIME_KILL_SYNCHRONOUS it waits for a callback on another thread to return.
PLATFORM_API MMRESULT timeKillEvent(UINT nTimerId);
