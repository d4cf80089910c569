// What Winsock knows about a socket and the kernel does not. Internal to the Linux layer.
#pragma once

#include <atomic>
#include <optional>

#include "platform/linux/pollsource.h"
#include "platform/socketio.h"

namespace platform {

// A socket's event selection, and the error that ended its connection, which the kernel tells only
// once. There is one for each descriptor number that has ever been a socket; it is never freed, so
// finding it takes no lock and no reference. Any thread may call.
class SocketState final : public PollSource {
public:
    enum class Phase { kClosed, kDatagram, kFresh, kListening, kConnecting, kConnected, kFailed };

    explicit SocketState(int fd) : PollSource(fd) {}

    // Takes over a new descriptor. On failure it is closed, and the last error is set.
    static Socket Adopt(int fd, Phase phase, bool bNonBlocking);

    // Null, with WSAENOTSOCK as the last error, unless the socket is open.
    static SocketState* Of(Socket sock);

    void Close();
    void Shutdown();
    bool SetNonBlocking(bool bNonBlocking);

    bool IsDatagram() const { return m_phase == Phase::kDatagram; }
    bool IsNonBlocking() const { return m_bNonBlocking; }

    bool Select(HANDLE hEvent, long nMask);
    NetworkEvents TakeEvents(HANDLE hEvent);

    // Each follows the system call that gives cause for it.
    void Enter(Phase phase);
    void Arm(long nEvent);

    // The rest give a Winsock number. This one is for a call that failed with that errno.
    int NoteFailure(int nErrno);

    // For a receive that found the end of the stream; 0 when that end was an orderly one.
    int NoteEnd();

    // For a socket that has become writable after Connect; 0 when it has connected.
    int NoteConnectDone();

private:
    // All of these run under m_lock.
    uint32_t Interest() const override;
    Verdict OnReady(uint32_t dwEvents) override;
    long ReadyOnConnection(uint32_t dwEvents);
    int FinishConnect(uint32_t dwEvents);
    int ConnectionError(uint32_t dwEvents);
    bool ChangeMode(bool bNonBlocking);

    int TakePendingError() const;
    bool HasUnreadBytes() const;
    uint32_t PollFaults() const;

    // Written under m_lock.
    std::atomic<Phase> m_phase = Phase::kClosed;
    std::atomic<bool> m_bNonBlocking = false;

    bool m_bShutDown = false;  // Guarded by m_lock.
    int m_nError = 0;          // Guarded by m_lock. The first that the connection reported.
    long m_nMask = 0;          // Guarded by m_lock.
    long m_nArmed = 0;         // Guarded by m_lock. The part of the mask that may be recorded.
    NetworkEvents m_recorded;  // Guarded by m_lock.
};

}  // namespace platform
