// Descriptors that set events. Internal to the Linux layer.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/linux/poller.h"

namespace platform {

class Waitable;

// A descriptor whose readiness sets an event. No thread of its own watches it: it joins the epoll
// set of each thread that waits on the event, and stays there, level-triggered, until it is
// detached or that thread ends. So nothing is recorded unless such a thread is waiting.
//
// Make it with std::make_shared; it is kept alive while it is attached. Lock order: a source, then
// an event, then a poller. SetEvent and ResetEvent may therefore be called under m_lock.
class PLATFORM_API PollSource : public std::enable_shared_from_this<PollSource> {
public:
    // The most reports that Deliver takes at once.
    static constexpr size_t kMaxReports = 128;

    PollSource(const PollSource&) = delete;
    PollSource& operator=(const PollSource&) = delete;
    virtual ~PollSource() = default;

    // For the waits, which know a source by the handle of its attachment. A handle that has been
    // closed meanwhile is passed over. A failure sets the last error.
    static bool Register(HANDLE hAttachment, Poller& poller);
    static void Deliver(std::span<const epoll_event> reports, Poller& poller,
                        std::span<Waitable* const> awaited);

protected:
    enum class Verdict {
        kSignal,    // Recorded, and gone from Interest(): set the event.
        kQuiet,     // Used up or gone from Interest(), with nothing to tell.
        kUnwanted,  // It will persist, as a hang-up does: report nothing until the next Rearm.
    };

    // Does not own the descriptor, which must stay open while the source is attached.
    explicit PollSource(int fd) : m_fd(fd) {}

    int Descriptor() const { return m_fd; }

    // Everything below is called under m_lock, on any thread.

    // Detaches first. Also reaches threads that already wait on the event. False, with the last
    // error set, unless the handle is an event that has no other source.
    bool Attach(HANDLE hEvent);

    // From now on OnReady is not called and the descriptor may be closed. The event stays as it is.
    // The caller holds a reference to the source.
    void Detach();

    // Call it when Interest() may have grown. It makes a system call only if epoll has reported the
    // descriptor while it was not wanted. Should that call fail, so does the wait on the event.
    void Rearm();

    // The EPOLL bits that are wanted now. Any of them brings EPOLLERR and EPOLLHUP with it. It may
    // shrink without notice.
    virtual uint32_t Interest() const = 0;

    // Runs on a waiting thread with the wanted part of a report, which another thread's read or
    // write may have overtaken. It may change the interest, but neither attach nor detach.
    virtual Verdict OnReady(uint32_t dwEvents) = 0;

    std::mutex m_lock;

private:
    struct Attachment;

    struct Registration {
        Poller* pPoller;
        Poller::Id pollerId;
        uint32_t dwEvents;  // What that poller's set holds; 0 while the descriptor is out of it.
    };

    Registration* FindRegistration(const Poller& poller);
    bool SetEvents(Registration& registration, uint32_t dwEvents);
    void OnReport(Registration& registration, uint32_t dwEvents);

    const int m_fd;
    HANDLE m_hAttachment = nullptr;             // Guarded by m_lock.
    Attachment* m_pAttachment = nullptr;        // Guarded by m_lock.
    std::vector<Registration> m_registrations;  // Guarded by m_lock.
};

}  // namespace platform
