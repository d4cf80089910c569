// Message queues. Any thread, however it was started, gets its queue when it first peeks, waits for
// messages, posts to itself or makes a window. The queue ends with the thread.
#pragma once

#include "platform/linux/types.h"

inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
inline constexpr DWORD QS_ALLEVENTS = 0x04BF;
inline constexpr DWORD QS_ALLINPUT = 0x04FF;

struct MSG {
    HWND hwnd;  // Null for a thread message.
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Fails when the thread has no queue, or with ERROR_NOT_ENOUGH_QUOTA when 10000 messages are in it.
PLATFORM_API BOOL PostThreadMessageW(DWORD dwThreadId, UINT nMessage, WPARAM wParam, LPARAM lParam);

// Posts to the thread that owns the window; a null window means the calling thread.
PLATFORM_API BOOL PostMessageW(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

// The calling thread's oldest message for hWnd (null: any message) with an id from nFirst to nLast
// (both 0: any id).
PLATFORM_API BOOL PeekMessageW(MSG* pMsg, HWND hWnd, UINT nFirst, UINT nLast, UINT nRemove);

// As WaitForMultipleObjects, with the queue as object number dwCount. Only a message that was
// posted after the thread's last PeekMessageW ends the wait, so empty the queue first.
PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD dwCount, const HANDLE* pHandles, BOOL bWaitAll,
                                             DWORD dwMilliseconds, DWORD dwWakeMask);

// Only for the window's own thread. The messages still queued for the window are dropped.
PLATFORM_API BOOL DestroyWindow(HWND hWnd);
