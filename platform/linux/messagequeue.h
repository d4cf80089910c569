// Internal to the Linux layer.
#pragma once

#include <vector>

#include "platform/linux/messages.h"
#include "platform/linux/waitable.h"

namespace platform {

struct MessageFilter {
    HWND hWnd;
    UINT nFirst;
    UINT nLast;

    bool operator()(const MSG& msg) const;
};

// One thread's posted messages, oldest first, and its windows. Other threads reach it only through
// Post. It is signalled from a post until the next Peek.
class MessageQueue final : public Waitable {
public:
    // The calling thread's queue, made on first use.
    static MessageQueue& Current();

    // Returns an error code. A message for a window needs that window to be the thread's.
    static DWORD Post(DWORD dwThreadId, const MSG& msg);

    bool Peek(MSG& msg, const MessageFilter& filter, bool bRemove);

    // The queue closes a window's handle when the window is removed or the thread ends.
    void AddWindow(HWND hWnd);
    void RemoveWindow(HWND hWnd);

    void OnThreadEnd();

private:
    explicit MessageQueue(DWORD dwThreadId) : m_dwThreadId(dwThreadId) {}

    bool IsSignalled() const override { return m_bNewInput; }

    DWORD Append(const MSG& msg, WakeList& wakes);
    void DropTaken();

    const DWORD m_dwThreadId;

    // A vector keeps its memory, where a deque would allocate as the messages pass through.
    std::vector<MSG> m_messages;  // Guarded by m_lock.
    size_t m_nTaken = 0;          // Guarded by m_lock. So many at the front are gone already.
    bool m_bNewInput = false;     // Guarded by m_lock.
    std::vector<HWND> m_windows;  // Guarded by m_lock.
};

}  // namespace platform
