#pragma once

#include <functional>
#include <map>

#include "sessionmanager/manager/sessionmanager.h"
#include "tests/fuzz/fakeframework.h"

// Plays the application and all the threads of a real session manager, which has none of its own
// here. Checks the order of every session's events, and that everything comes back in the end.
//
// The applications 0 to 3 use the security type of that number, and session ids begin at 1. The
// clock is the real one, so no time-out is reached.
class SessionManagerDriver {
public:
    using DataHandler = std::function<void(fuzz::ByteView message)>;

    // Begins a run. The manager is the same for all, since making one takes too long.
    explicit SessionManagerDriver(fuzz::ByteView wholeInput, DataHandler onData);
    ~SessionManagerDriver();

    fuzz::FakeNetwork& Network();
    // Nothing happens on a socket that has been closed.
    void DeliverTcp(uint32_t nEventType, uint32_t dwSock, fuzz::ByteView data = {});
    void DeliverUdp(uint32_t dwSock, uint16_t wRemotePort, fuzz::ByteView data);
    void SetFull(uint32_t dwSock, bool bFull);
    bool Send(uint16_t wSessionID, fuzz::ByteView message);

    // The steps that the session targets share, each with one byte of argument. Others are ignored.
    //   t  take so many events of each session; from 128, eight for each step above 127
    //   f  put four times so many events in the first session's queue (see m_dwFillersLeft)
    //   w  let the working thread resume the sessions that have asked for it
    //   k  let that timer expire
    //   o  refuse the buffer that is asked for so many requests from now
    //   z  close that session
    void Step(uint8_t bStep, uint8_t bArgument);
    // Has memory again, and takes events and resumes sessions until nothing is left.
    void CatchUp();
    bool WillRunOutOfMemory() const;
    bool IsAppOpen(uint16_t wSessionID) const { return m_lastChange.contains(wSessionID); }

private:
    struct Shared;

    static Shared& GetShared();
    static BOOL OnNotify(uintptr_t message, uint32_t nEventType, uint32_t dwSessionID, uint32_t,
                         uintptr_t);

    void TakeEvents(uint32_t dwCount);
    void CheckOrder(const SESSION_EVENT2& event);
    void Fill(uint32_t dwCount);
    void Resume();
    void Expire(uint32_t dwTimer);
    void Close(uint16_t wSessionID);

    Shared& m_shared;
    CWSessionManager& m_manager;
    const DataHandler m_onData;
    std::map<uint16_t, uint32_t> m_lastChange;  // of each session that the application has open
    std::vector<uint16_t> m_toResume;
    // A full queue takes as long as a hundred other inputs, so only an input whose bytes add up to
    // a multiple of 32 has any.
    uint32_t m_dwFillersLeft = 0;
};
