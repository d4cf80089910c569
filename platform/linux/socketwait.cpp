// The waits on a single socket. They go through an event, so that the test clock ends them too.
#include "platform/bsdsockets.h"
#include "platform/linux/handles.h"
#include "platform/linux/socketstate.h"
#include "platform/socketio.h"

namespace platform {
namespace {

// Waits once for one descriptor, by way of an event made for that wait. It is a poll source apart
// from the SocketState, so the socket's own event selection and its armed events are left alone.
class SingleWait final : public PollSource {
public:
    SingleWait(int fd, uint32_t dwEvents) : PollSource(fd), m_dwEvents(dwEvents) {}

    // The lock is given up during the wait, because OnReady needs it to deliver the signal. Detach
    // comes before CloseHandle, so that nothing signals a handle already closed. If Attach fails
    // the result stays WAIT_FAILED.
    DWORD Run(uint32_t dwTimeoutMs) {
        HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD dwResult = WAIT_FAILED;
        std::unique_lock lock(m_lock);
        if (Attach(hEvent)) {
            lock.unlock();
            dwResult = WaitForSingleObject(hEvent, dwTimeoutMs);
            lock.lock();
            Detach();
        }
        CloseHandle(hEvent);
        return dwResult;
    }

private:
    uint32_t Interest() const override { return m_dwEvents; }

    Verdict OnReady(uint32_t) override {
        // One signal is enough. A descriptor that stays ready would otherwise be reported again
        // until Detach.
        m_dwEvents = 0;
        return Verdict::kSignal;
    }

    uint32_t m_dwEvents;  // Guarded by m_lock.
};

Readiness WaitFor(Socket sock, uint32_t dwEvents, uint32_t dwTimeoutMs) {
    const DWORD dwResult = std::make_shared<SingleWait>(Native(sock), dwEvents)->Run(dwTimeoutMs);
    if (dwResult == WAIT_FAILED) return Fail(WSAENOBUFS, Readiness::kFailed);
    return dwResult == WAIT_TIMEOUT ? Readiness::kTimedOut : Readiness::kReady;
}

}  // namespace

Readiness WaitConnected(Socket sock, uint32_t dwTimeoutMs) {
    SocketState* pState = SocketState::Of(sock);
    if (!pState) return Readiness::kFailed;
    const Readiness readiness = WaitFor(sock, EPOLLOUT, dwTimeoutMs);
    if (readiness != Readiness::kReady) return readiness;
    // Writable only means that the attempt is over; the state tells whether it succeeded.
    const int nError = pState->NoteConnectDone();
    return nError == 0 ? Readiness::kReady : Fail(nError, Readiness::kFailed);
}

Readiness WaitReadable(Socket sock, uint32_t dwTimeoutMs) {
    return SocketState::Of(sock) ? WaitFor(sock, EPOLLIN, dwTimeoutMs) : Readiness::kFailed;
}

}  // namespace platform
