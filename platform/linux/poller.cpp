#include "platform/linux/poller.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <utility>

#include "platform/linux/nativefile.h"

namespace platform {

Poller::Id Poller::NewId() {
    static std::atomic<Id> lastId{kNobody};
    return ++lastId;
}

bool Poller::Open() {
    if (IsOpen()) return true;
    const std::lock_guard lock(m_lock);
    m_fdEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (IsOpen()) m_fdWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Edge-triggered: each write is reported once, and no call is spent on reading the counter.
    epoll_event wake{EPOLLIN | EPOLLET, {nullptr}};
    if (m_fdWake >= 0 && epoll_ctl(m_fdEpoll, EPOLL_CTL_ADD, m_fdWake, &wake) == 0) return true;
    FailFromErrno();
    CloseDescriptors();
    return false;
}

void Poller::Close() {
    const std::lock_guard lock(m_lock);
    CloseDescriptors();
    m_id = NewId();
}

void Poller::CloseDescriptors() {
    if (m_fdWake >= 0) close(std::exchange(m_fdWake, -1));
    if (m_fdEpoll >= 0) close(std::exchange(m_fdEpoll, -1));
}

std::span<epoll_event> Poller::Wait(std::span<epoll_event> buffer, int nMilliseconds) const {
    const int nReports =
        epoll_wait(m_fdEpoll, buffer.data(), static_cast<int>(buffer.size()), nMilliseconds);
    return buffer.first(nReports > 0 ? nReports : 0);
}

void Poller::Wake() {
    // The lock keeps a late wake from writing to a descriptor that is somebody else's by now.
    const std::lock_guard lock(m_lock);
    if (m_fdWake >= 0) eventfd_write(m_fdWake, 1);
}

bool Poller::Change(Id id, int fd, HANDLE hKey, uint32_t dwFrom, uint32_t dwTo) {
    if (dwFrom == dwTo) return true;
    int nOperation = EPOLL_CTL_MOD;
    if (dwFrom == 0) nOperation = EPOLL_CTL_ADD;
    // An empty mask would still report errors and hang-ups.
    if (dwTo == 0) nOperation = EPOLL_CTL_DEL;
    epoll_event event{dwTo, {hKey}};
    const std::lock_guard lock(m_lock);
    return id == m_id && epoll_ctl(m_fdEpoll, nOperation, fd, &event) == 0;
}

bool Poller::IsCurrent(Id id) {
    const std::lock_guard lock(m_lock);
    return id == m_id;
}

}  // namespace platform
