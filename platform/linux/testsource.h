// What the tests of descriptor-backed waits need from the system. For tests only.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "platform/linux/pollsource.h"
#include "platform/linux/sync.h"
#include "platform/testing.h"

namespace platform::testing {

// One end of a socket pair. Being readable is recorded once, and then not until Take.
class PairSource final : public PollSource {
public:
    PairSource() : PairSource(MakePair()) {}
    ~PairSource() override {
        close(Descriptor());
        close(m_fdPeer);
    }

    bool Select(HANDLE hEvent) {
        const std::lock_guard lock(m_lock);
        m_hEvent = hEvent;
        if (hEvent) return Attach(hEvent);
        Detach();
        return true;
    }

    void Feed() const { send(m_fdPeer, "x", 1, MSG_NOSIGNAL); }
    void HangUp() const { shutdown(m_fdPeer, SHUT_RDWR); }

    // Reads one byte, resets the event and re-arms.
    void Take() {
        const std::lock_guard lock(m_lock);
        char ch = 0;
        recv(Descriptor(), &ch, 1, MSG_DONTWAIT);
        ResetEvent(m_hEvent);
        m_bArmed = true;
        Rearm();
    }

    int CountRecords() const { return m_nRecords; }

private:
    using Pair = std::array<int, 2>;

    explicit PairSource(Pair pair) : PollSource(pair[0]), m_fdPeer(pair[1]) {}

    static Pair MakePair() {
        Pair pair{};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) std::abort();
        return pair;
    }

    uint32_t Interest() const override { return m_bArmed ? uint32_t{EPOLLIN} : 0; }

    Verdict OnReady(uint32_t dwEvents) override {
        if ((dwEvents & EPOLLHUP) && std::exchange(m_bHungUp, true)) return Verdict::kUnwanted;
        m_bArmed = false;
        ++m_nRecords;
        return Verdict::kSignal;
    }

    const int m_fdPeer;
    std::atomic<int> m_nRecords = 0;
    HANDLE m_hEvent = nullptr;  // Guarded by m_lock.
    bool m_bArmed = true;       // Guarded by m_lock.
    bool m_bHungUp = false;     // Guarded by m_lock.
};

}  // namespace platform::testing
