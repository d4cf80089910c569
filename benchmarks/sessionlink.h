// Reliable sessions of the loaded library, with their default options and no cipher.
#pragma once

#include <vector>

#include "benchmarks/links.h"
#include "examples/echo/host.h"

// Receives from any session, and sends on the current one: that of the latest event, unless another
// has been selected since. Notifications reach the constructing thread as messages.
class SessionLink final : public Link {
public:
    // The framework runs in the mode of its side, unless told otherwise.
    explicit SessionLink(Side side) : SessionLink(side, side) {}
    SessionLink(Side side, Side frameworkMode);
    ~SessionLink() override;

    // Data that arrives while Send or Connect waits is dropped.
    void Send(Bytes message) override;
    Bytes Receive() override;

    // That many more sessions. One of them becomes the current one.
    std::vector<uint16_t> Connect(size_t nCount);

    uint16_t Current() const { return m_wCurrent; }
    void Select(uint16_t wSessionID) { m_wCurrent = wSessionID; }

private:
    void Await(SessionEventType type);
    void FreeEvent();

    Host m_host;
    RefPtr<ISessionManager> m_pSessions;
    const NotifyInfo m_notify{NOTIFY_MODE_THREAD_MESSAGE, GetCurrentThreadId(), WM_USER};
    uint16_t m_wCurrent = 0;
    SESSION_EVENT2* m_pEvent = nullptr;
};
