#pragma once

namespace VIDIZAVO {

// While one lives, PopupTcpMsg on this thread takes an event only from a socket that posts its
// notifications to this thread. It is for the library's own working threads: socket ids are
// reused, so a late notification may name a socket that has become somebody else's. A host's call
// is never filtered, and the reserved word of PopupTcpMsg stays reserved.
//
// Hold it only around the call itself: a callback that runs meanwhile would be filtered too.
class PopOnlyNotifiedEvents {
public:
    PopOnlyNotifiedEvents() : m_bOuter(t_bActive) { t_bActive = true; }
    ~PopOnlyNotifiedEvents() { t_bActive = m_bOuter; }

    PopOnlyNotifiedEvents(const PopOnlyNotifiedEvents&) = delete;
    PopOnlyNotifiedEvents& operator=(const PopOnlyNotifiedEvents&) = delete;

    static bool IsActive() { return t_bActive; }

private:
    static inline thread_local bool t_bActive = false;
    const bool m_bOuter;
};

}  // namespace VIDIZAVO
