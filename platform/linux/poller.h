// Sleeping on descriptors. Internal to the Linux layer.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <mutex>
#include <span>

#include "platform/linux/types.h"

namespace platform {

// One thread's epoll set, with an eventfd through which others wake it. Like its Waiter it passes
// from an ended thread to a new one and is never freed; the id tells those lives apart.
class Poller {
public:
    using Id = uint64_t;
    static constexpr Id kNobody = 0;

    // For the poller's own thread.
    Id GetId() const { return m_id; }
    bool IsOpen() const { return m_fdEpoll >= 0; }
    bool Open();   // Unless it is open. A failure sets the last error.
    void Close();  // Forgets every descriptor and takes a new id.

    // The part of the buffer that was filled; -1 is no time limit. May return early. A wake is
    // reported with a null key.
    std::span<epoll_event> Wait(std::span<epoll_event> buffer, int nMilliseconds) const;

    // For any thread. Ends the current Wait, or else the next.
    void Wake();

    // For any thread. Changes the events for which a descriptor is reported; with none it is not in
    // the set. False when that life of the poller is over or the kernel refuses (see errno).
    bool Change(Id id, int fd, HANDLE hKey, uint32_t dwFrom, uint32_t dwTo);
    bool IsCurrent(Id id);

private:
    static Id NewId();
    void CloseDescriptors();

    // Written under m_lock, and only by the poller's own thread, which reads them without it.
    std::mutex m_lock;
    Id m_id = NewId();
    int m_fdEpoll = -1;
    int m_fdWake = -1;
};

}  // namespace platform
