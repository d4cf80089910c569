#pragma once

#include <cstdint>

#include "sessionmanager/globalconfig.h"

// One session's events on their way to the application. Pooled. Thread-safe, and its lock is taken
// after every other of the session manager: taking an event never waits for the session.
class SessionEventQueue {
public:
    // Pop asks the thread of the record, with kMsgResumeSession, to go on with a paused session.
    void Open(CGlobalConfig* pConfig, uint16_t wSessionID, const NotifyInfo& tcpNotify);
    // Gives back what is queued.
    void Close();

    // The oldest event with the session's present values, or null.
    SessionEventPtr Pop();
};
