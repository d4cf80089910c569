#include "platform/linux/messages.h"

#include "platform/linux/messagequeue.h"
#include "platform/thread.h"

using platform::Fail;
using platform::MessageQueue;
using platform::ObjectRef;

namespace {

class Window final : public platform::KernelObject {
public:
    bool ClosesWithCloseHandle() const override { return false; }
    DWORD OwnerId() const { return m_dwOwnerId; }

private:
    const DWORD m_dwOwnerId = GetCurrentThreadId();
};

BOOL Post(DWORD dwThreadId, const MSG& msg) {
    if (dwThreadId == GetCurrentThreadId()) MessageQueue::Current();
    const DWORD dwError = MessageQueue::Post(dwThreadId, msg);
    return dwError == ERROR_SUCCESS ? TRUE : Fail(dwError);
}

}  // namespace

BOOL PostThreadMessageW(DWORD dwThreadId, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    return Post(dwThreadId, {nullptr, nMessage, wParam, lParam});
}

BOOL PostMessageW(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam) {
    if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), nMessage, wParam, lParam);
    const ObjectRef<Window> window(hWnd);
    if (!window) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    return Post(window->OwnerId(), {hWnd, nMessage, wParam, lParam});
}

BOOL PeekMessageW(MSG* pMsg, HWND hWnd, UINT nFirst, UINT nLast, UINT nRemove) {
    return MessageQueue::Current().Peek(*pMsg, {hWnd, nFirst, nLast}, nRemove & PM_REMOVE);
}

DWORD MsgWaitForMultipleObjects(DWORD dwCount, const HANDLE* pHandles, BOOL bWaitAll,
                                DWORD dwMilliseconds, DWORD dwWakeMask) {
    // Posted messages are the only input that there is.
    if (bWaitAll || !(dwWakeMask & QS_POSTMESSAGE)) return Fail(ERROR_NOT_SUPPORTED, WAIT_FAILED);
    return platform::WaitForHandles({pHandles, dwCount}, &MessageQueue::Current(), dwMilliseconds);
}

HWND platform::CreateMessageWindow() {
    const auto hWnd = static_cast<HWND>(AddHandle(std::make_unique<Window>()));
    if (hWnd) MessageQueue::Current().AddWindow(hWnd);
    return hWnd;
}

BOOL DestroyWindow(HWND hWnd) {
    const ObjectRef<Window> window(hWnd);
    if (!window) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (window->OwnerId() != GetCurrentThreadId()) return Fail(ERROR_ACCESS_DENIED);
    MessageQueue::Current().RemoveWindow(hWnd);
    return TRUE;
}
