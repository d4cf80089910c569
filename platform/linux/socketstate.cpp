/*
 * Keeps the state of sockets by descriptor number and turns epoll's readiness into Winsock's
 * network events. Select stores the mask and attaches the socket to an event; Interest then says
 * what to watch, and OnReady records what came. A recorded event is disarmed, and stays quiet
 * until a socket call arms it again through Arm or Enter. The error that ended a connection is
 * kept in m_nError, because the kernel forgets it once it has been read. The phase decides how the
 * same epoll bits are understood, and m_lock holds phase, mask and error together.
 */
#include "platform/linux/socketstate.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>

#include "platform/bsdsockets.h"
#include "platform/linux/handles.h"
#include "platform/linux/immortal.h"
#include "platform/linux/socketerrors.h"

namespace platform {
namespace {

constexpr uint32_t kFaults = EPOLLERR | EPOLLHUP;
// PollFaults returns bits from poll, and they are passed on to methods that expect those of epoll.
static_assert(kFaults == (POLLERR | POLLHUP));

// Indexed by descriptor. Chunks never move and are never freed.
class StateTable {
public:
    // Descriptor 5000 is in chunk 4, slot 904. A chunk not yet made and a slot not yet filled both
    // give null.
    SocketState* Find(Socket sock) const {
        if (sock < 0 || sock >= kMaxSockets) return nullptr;
        const Chunk* pChunk = m_chunks[sock / kChunkSlots];
        return pChunk ? (*pChunk)[sock % kChunkSlots].load() : nullptr;
    }

    // The slot need not be looked at again under the lock: the kernel gave this number to the
    // caller alone, so no other thread is adding it.
    SocketState* FindOrAdd(int fd) {
        if (SocketState* pState = Find(fd)) return pState;
        if (fd >= kMaxSockets) return nullptr;
        const std::lock_guard lock(m_lock);
        std::atomic<Chunk*>& chunk = m_chunks[fd / kChunkSlots];
        if (!chunk) chunk = new Chunk();
        m_states.push_back(std::make_shared<SocketState>(fd));
        // The slot is filled last, when the state is complete and owned, since Find may read it at
        // any moment without the lock.
        return (*chunk)[fd % kChunkSlots] = m_states.back().get();
    }

private:
    static constexpr int kChunkSlots = 1024;
    // Higher descriptor numbers get no state, and Adopt refuses them with WSAEMFILE.
    static constexpr int kMaxSockets = 1 << 22;
    using Chunk = std::array<std::atomic<SocketState*>, kChunkSlots>;

    std::array<std::atomic<Chunk*>, kMaxSockets / kChunkSlots> m_chunks{};
    std::mutex m_lock;
    std::vector<std::shared_ptr<SocketState>> m_states;  // Guarded by m_lock.
};

// FD_CONNECT has no bit here, since Interest asks for EPOLLOUT itself while connecting. EPOLLERR
// and EPOLLHUP need no asking; epoll always reports them.
uint32_t ToEpollEvents(long nEvents) {
    uint32_t dwEvents = 0;
    if (nEvents & (FD_READ | FD_ACCEPT)) dwEvents |= EPOLLIN;
    if (nEvents & FD_WRITE) dwEvents |= EPOLLOUT;
    if (nEvents & FD_CLOSE) dwEvents |= EPOLLRDHUP;
    return dwEvents;
}

// Not the exact reverse of ToEpollEvents: EPOLLIN gives FD_READ alone, and OnReady deals with
// listeners and faults itself.
long ToNetworkEvents(uint32_t dwEvents) {
    long nEvents = 0;
    if (dwEvents & EPOLLIN) nEvents |= FD_READ;
    if (dwEvents & EPOLLOUT) nEvents |= FD_WRITE;
    if (dwEvents & EPOLLRDHUP) nEvents |= FD_CLOSE;
    return nEvents;
}

}  // namespace

// The number may have belonged to an earlier socket, whose state is used again. Close has reset
// the other fields, so only phase and mode are set. The mode must be the descriptor's real one, or
// ChangeMode would skip a change that is needed.
Socket SocketState::Adopt(int fd, Phase phase, bool bNonBlocking) {
    SocketState* pState = Immortal<StateTable>().FindOrAdd(fd);
    if (!pState) {
        close(fd);
        return Fail(WSAEMFILE, kInvalidSocket);
    }
    const std::lock_guard lock(pState->m_lock);
    pState->m_phase = phase;
    pState->m_bNonBlocking = bNonBlocking;
    return fd;
}

SocketState* SocketState::Of(Socket sock) {
    SocketState* pState = Immortal<StateTable>().Find(sock);
    // The state outlives its socket, so the phase has to tell whether the number is open.
    return pState && pState->m_phase != Phase::kClosed ? pState : Fail<SocketState*>(WSAENOTSOCK);
}

void SocketState::Close() {
    std::unique_lock lock(m_lock);
    // The exchange lets only one of several calls go on, so the number is not closed a second time
    // when it may already be another socket's.
    if (m_phase.exchange(Phase::kClosed) == Phase::kClosed) return;
    Detach();
    m_bShutDown = false;
    m_nError = 0;
    m_nMask = m_nArmed = 0;
    m_recorded = {};
    lock.unlock();
    // Last, since from here on the number and this state may be another socket's.
    close(Descriptor());
}

void SocketState::Shutdown() {
    const std::lock_guard lock(m_lock);
    if (m_phase == Phase::kFresh) return;
    // A reset that is there already must not pass for this hang-up.
    if (m_phase == Phase::kConnected) m_nError = ConnectionError(PollFaults());
    // Set under the lock before the hang-up is caused, so that ConnectionError does not take it
    // for a broken connection.
    m_bShutDown = true;
    shutdown(Descriptor(), SHUT_RDWR);
}

bool SocketState::SetNonBlocking(bool bNonBlocking) {
    const std::lock_guard lock(m_lock);
    // An event selection needs a non-blocking socket, so the mode cannot go back until Select has
    // been called with an empty mask.
    if (m_nMask != 0 && !bNonBlocking) return Fail(WSAEINVAL, false);
    return ChangeMode(bNonBlocking);
}

bool SocketState::ChangeMode(bool bNonBlocking) {
    if (bNonBlocking == m_bNonBlocking) return true;
    int nMode = bNonBlocking;
    if (!Succeeded(ioctl(Descriptor(), FIONBIO, &nMode))) return false;
    m_bNonBlocking = bNonBlocking;
    return true;
}

bool SocketState::Select(HANDLE hEvent, long nMask) {
    const std::lock_guard lock(m_lock);
    Detach();
    m_nMask = m_nArmed = 0;
    m_recorded = {};
    // An empty mask only ends the selection; the socket stays non-blocking.
    if (nMask == 0) return true;
    if (!ChangeMode(true)) return false;
    if (!Attach(hEvent)) return Fail(WSAEINVAL, false);
    m_nMask = m_nArmed = nMask;
    return true;
}

NetworkEvents SocketState::TakeEvents(HANDLE hEvent) {
    // Both under the lock, or an event recorded in between would lose its signal.
    const std::lock_guard lock(m_lock);
    if (hEvent) ResetEvent(hEvent);
    return std::exchange(m_recorded, {});
}

void SocketState::Enter(Phase phase) {
    const std::lock_guard lock(m_lock);
    // Another thread may have closed the socket since the system call, and the new phase must not
    // bring it back to life.
    if (m_phase == Phase::kClosed || IsDatagram()) return;
    m_phase = phase;
    m_nError = 0;
    m_nArmed = m_nMask;
    Rearm();
}

void SocketState::Arm(long nEvent) {
    const std::lock_guard lock(m_lock);
    // With a mask of FD_READ, arming FD_WRITE changes nothing.
    m_nArmed |= nEvent & m_nMask;
    Rearm();
}

int SocketState::NoteFailure(int nErrno) {
    // A blocking socket sees EAGAIN only when its send or receive time-out has run out.
    if (nErrno == EAGAIN) return m_bNonBlocking ? WSAEWOULDBLOCK : WSAETIMEDOUT;
    const int nError = ToSocketError(nErrno);
    const std::lock_guard lock(m_lock);
    if (nErrno == EPIPE && m_bShutDown) return WSAESHUTDOWN;
    if (nErrno == EPIPE && m_phase == Phase::kFresh) return WSAENOTCONN;
    const bool bLive = m_phase == Phase::kConnecting || m_phase == Phase::kConnected;
    // The failed call may have used up the kernel's pending error, so it is kept for the FD_CLOSE
    // to come. It is kept only if the connection itself shows a fault; a call that failed for its
    // own reasons must not mark it as broken.
    if (bLive && m_nError == 0 && PollFaults() != 0) m_nError = nError;
    return nError;
}

int SocketState::NoteEnd() {
    const std::lock_guard lock(m_lock);
    // It stays readable for good.
    m_nArmed &= ~FD_READ;
    return ConnectionError(PollFaults());
}

// The poller may have been here first through OnReady. Then the phase has moved on, and the
// outcome is read from it instead of being worked out again.
int SocketState::NoteConnectDone() {
    const std::lock_guard lock(m_lock);
    if (m_phase == Phase::kConnecting) return FinishConnect(PollFaults());
    if (m_phase == Phase::kFailed) return m_nError;
    return m_phase == Phase::kFresh ? WSAENOTCONN : 0;
}

uint32_t SocketState::Interest() const {
    if (m_nMask == 0) return 0;
    switch (m_phase) {
        case Phase::kConnected:
            return ToEpollEvents(m_nArmed & (FD_READ | FD_WRITE | FD_CLOSE));
        case Phase::kDatagram:
            // Once shut down it looks readable for good.
            return m_bShutDown ? 0 : ToEpollEvents(m_nArmed & (FD_READ | FD_WRITE));
        case Phase::kListening:
            return ToEpollEvents(m_nArmed & (FD_ACCEPT | FD_CLOSE));
        case Phase::kConnecting:
            // Watched whatever the mask holds, since OnReady must move the phase on even when
            // nobody asked for FD_CONNECT.
            return EPOLLOUT;
        default:
            // A stream without a connection looks hung up.
            return 0;
    }
}

PollSource::Verdict SocketState::OnReady(uint32_t dwEvents) {
    long nReady = 0;
    // Not part of the chain below, so that one pass can report both the connection and what came
    // with it: EPOLLOUT alone gives FD_CONNECT and FD_WRITE.
    if (m_phase == Phase::kConnecting) {
        m_recorded.nConnectError = FinishConnect(dwEvents);
        nReady = FD_CONNECT;
    }
    if (m_phase == Phase::kConnected) {
        nReady |= ReadyOnConnection(dwEvents);
    } else if (m_phase == Phase::kListening) {
        nReady = dwEvents & kFaults ? FD_ACCEPT | FD_CLOSE : FD_ACCEPT;
    } else if (IsDatagram()) {
        // A datagram socket hangs up only after Shutdown, and stays that way, so there is nothing
        // to record.
        if (dwEvents & EPOLLHUP) return Verdict::kUnwanted;
        // An ICMP error about an earlier datagram.
        if (dwEvents & EPOLLERR) TakePendingError();
        nReady = ToNetworkEvents(dwEvents);
    }
    nReady &= m_nArmed;
    // Once FD_READ is recorded, further data stays quiet until a receive arms it again.
    m_nArmed &= ~nReady;
    m_recorded.nEvents |= nReady;
    return nReady != 0 ? Verdict::kSignal : Verdict::kQuiet;
}

long SocketState::ReadyOnConnection(uint32_t dwEvents) {
    const bool bFault = (dwEvents & kFaults) != 0;
    // A fault makes reads and writes return at once, so it counts as readiness for both as well as
    // a close.
    const long nReady = bFault ? FD_READ | FD_WRITE | FD_CLOSE : ToNetworkEvents(dwEvents);
    if (nReady & m_nArmed & FD_CLOSE) {
        // Taken only when FD_CLOSE is about to be recorded. If unread bytes remain, FD_READ is
        // reported beside it, so that the program still fetches them.
        m_recorded.nCloseError = ConnectionError(dwEvents);
        // These two would tell nothing that FD_CLOSE does not.
        if (!HasUnreadBytes()) m_nArmed &= ~FD_READ;
        if (bFault) m_nArmed &= ~FD_WRITE;
    }
    return nReady;
}

int SocketState::FinishConnect(uint32_t dwEvents) {
    const int nError = m_bShutDown ? WSAECONNABORTED : ConnectionError(dwEvents);
    // Only a connection that was made can be reset, and it may have brought data.
    if (nError == 0 || nError == WSAECONNRESET) {
        // m_nError keeps the reset, so the FD_CLOSE that follows still reports it.
        m_phase = Phase::kConnected;
        return 0;
    }
    m_phase = Phase::kFailed;
    return m_nError = nError;
}

// The first error found stays. The kernel is asked only while none is stored and there is a fault.
int SocketState::ConnectionError(uint32_t dwEvents) {
    if (m_nError == 0 && (dwEvents & kFaults)) m_nError = TakePendingError();
    // The peer's orderly close is no hang-up. So another thread's call has taken the error, and is
    // about to note it.
    if (m_nError == 0 && (dwEvents & kFaults) && !m_bShutDown) return WSAECONNABORTED;
    return m_nError;
}

int SocketState::TakePendingError() const {
    // Reading SO_ERROR also clears it in the kernel. A read that fails counts as EBADF, not as the
    // absence of an error.
    return ToSocketError(ReadOption<int>(Descriptor(), {SOL_SOCKET, SO_ERROR}).value_or(EBADF));
}

bool SocketState::HasUnreadBytes() const {
    int nBytes = 0;
    // If the count cannot be had, bytes are assumed, so that FD_READ is not dropped wrongly.
    return ioctl(Descriptor(), FIONREAD, &nBytes) != 0 || nBytes > 0;
}

uint32_t SocketState::PollFaults() const {
    // No events are requested, as poll reports errors and hang-ups anyway. With a time-out of 0 it
    // returns at once and can run under m_lock.
    pollfd request = {Descriptor(), 0, 0};
    TEMP_FAILURE_RETRY(poll(&request, 1, 0));
    return request.revents & kFaults;
}

}  // namespace platform
