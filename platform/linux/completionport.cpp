#include "platform/completionport.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/linux/handles.h"
#include "platform/linux/immortal.h"
#include "platform/linux/pendingio.h"

namespace platform {

struct CompletionPort::State {
    const int fdEpoll = epoll_create1(EPOLL_CLOEXEC);
    // Readable exactly while there are completions, which wakes the threads in Dequeue.
    const int fdReady = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool bOpen = false;                  // Constant after construction.
    std::deque<Completion> completions;  // Guarded by the lock of the attachments.

    bool Watch(Socket sock, uint32_t dwEvents) const {
        epoll_event event{dwEvents, {.fd = static_cast<int>(sock)}};
        return epoll_ctl(fdEpoll, EPOLL_CTL_ADD, static_cast<int>(sock), &event) == 0;
    }

    void Push(Completion completion) {
        if (completions.empty()) eventfd_write(fdReady, 1);
        completions.push_back(std::move(completion));
    }

    std::optional<Completion> Pop() {
        if (completions.empty()) return std::nullopt;
        Completion completion = std::move(completions.front());
        completions.pop_front();
        eventfd_t count = 0;
        if (completions.empty()) eventfd_read(fdReady, &count);
        return completion;
    }
};

namespace {

struct PendingIo {
    IoOperation operation = IoOperation::kRecv;
    std::shared_ptr<IoRequest> pRequest;  // Null when nothing is pending.

    int Try(Socket sock) const {
        switch (operation) {
            case IoOperation::kRecv:
                return Recv(sock, pRequest->buffer);
            case IoOperation::kSend:
                return Send(sock, pRequest->buffer);
            case IoOperation::kRecvFrom:
                return RecvFrom(sock, pRequest->buffer, &pRequest->remote);
            case IoOperation::kSendTo:
                return SendTo(sock, pRequest->buffer, pRequest->remote);
        }
        return -1;
    }
};

struct Attachment {
    CompletionPort::State* pPort = nullptr;
    uintptr_t key = 0;
    PendingIo recv;
    PendingIo send;

    void Complete(PendingIo& io, uint32_t dwBytes, int nError) const {
        if (io.pRequest) pPort->Push({key, std::move(io.pRequest), dwBytes, nError});
    }

    // Completes the operation unless it has to wait.
    void Advance(Socket sock, PendingIo& io) const {
        if (!io.pRequest) return;
        const int nBytes = io.Try(sock);
        const int nError = nBytes < 0 ? LastSocketError() : 0;
        if (nError != WSAEWOULDBLOCK) Complete(io, std::max(nBytes, 0), nError);
    }
};

// Of all ports, since CloseSocket is given only the socket. The lock is held across each attempt at
// I/O, none of which blocks, so that no attempt meets a descriptor that has passed to another
// owner.
struct Attachments {
    std::mutex lock;
    std::unordered_map<Socket, Attachment> table;  // Guarded by lock.
    std::atomic<bool> bEverUsed = false;           // Spares CloseSocket the lock.

    Attachment* Find(Socket sock, const CompletionPort::State* pPort) {
        const auto it = table.find(sock);
        return it != table.end() && it->second.pPort == pPort ? &it->second : nullptr;
    }
};

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    const int64_t nLeft = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<int64_t>(nLeft, 0, INT_MAX));
}

}  // namespace

CompletionPort::CompletionPort() : m_pState(std::make_unique<State>()) {
    m_pState->bOpen = m_pState->Watch(m_pState->fdReady, EPOLLIN);
}

CompletionPort::~CompletionPort() {
    if (m_pState->fdReady >= 0) close(m_pState->fdReady);
    if (m_pState->fdEpoll >= 0) close(m_pState->fdEpoll);
}

bool CompletionPort::Attach(Socket sock, uintptr_t key) {
    auto& all = Immortal<Attachments>();
    const std::lock_guard lock(all.lock);
    // Edge-triggered is enough, because every operation is first tried when it is posted.
    if (!m_pState->bOpen || all.table.contains(sock) || !SetNonBlocking(sock, true) ||
        !m_pState->Watch(sock, EPOLLIN | EPOLLOUT | EPOLLET)) {
        return Fail(WSAEINVAL, false);
    }
    all.table[sock] = {m_pState.get(), key, {}, {}};
    all.bEverUsed = true;
    return true;
}

bool CompletionPort::Post(Socket sock, IoOperation operation,
                          const std::shared_ptr<IoRequest>& pRequest) {
    auto& all = Immortal<Attachments>();
    const std::lock_guard lock(all.lock);
    Attachment* pAttachment = all.Find(sock, m_pState.get());
    if (!pAttachment) return Fail(WSAENOTSOCK, false);
    const bool bSend = operation == IoOperation::kSend || operation == IoOperation::kSendTo;
    PendingIo& slot = bSend ? pAttachment->send : pAttachment->recv;
    if (slot.pRequest) return Fail(WSAEINPROGRESS, false);

    PendingIo io{operation, pRequest};
    const int nBytes = io.Try(sock);
    if (nBytes >= 0) {
        pAttachment->Complete(io, nBytes, 0);
    } else if (LastSocketError() == WSAEWOULDBLOCK) {
        slot = std::move(io);
    } else if (operation == IoOperation::kRecvFrom && LastSocketError() == WSAEMSGSIZE) {
        pAttachment->Complete(io, 0, WSAEMSGSIZE);
    } else {
        return false;
    }
    return true;
}

bool CompletionPort::PostCompletion(uintptr_t key, const std::shared_ptr<IoRequest>& pRequest) {
    const std::lock_guard lock(Immortal<Attachments>().lock);
    if (m_pState->bOpen) m_pState->Push({key, pRequest});
    return m_pState->bOpen;
}

std::optional<Completion> CompletionPort::Dequeue(DWORD dwTimeoutMs) {
    if (!m_pState->bOpen) return std::nullopt;
    auto& all = Immortal<Attachments>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwTimeoutMs);
    for (;;) {
        const int nWaitMs = dwTimeoutMs == INFINITE ? -1 : MillisecondsUntil(deadline);
        epoll_event event{};
        const bool bReported = epoll_wait(m_pState->fdEpoll, &event, 1, nWaitMs) == 1;
        if (!bReported && nWaitMs == 0) return std::nullopt;

        const std::lock_guard lock(all.lock);
        const Socket sock = bReported ? event.data.fd : kInvalidSocket;
        if (Attachment* pAttachment = all.Find(sock, m_pState.get())) {
            pAttachment->Advance(sock, pAttachment->recv);
            pAttachment->Advance(sock, pAttachment->send);
        }
        if (auto completion = m_pState->Pop()) return completion;
    }
}

void AbortPendingIo(Socket sock) {
    auto& all = Immortal<Attachments>();
    if (!all.bEverUsed) return;
    const std::lock_guard lock(all.lock);
    auto node = all.table.extract(sock);
    if (!node) return;
    Attachment& attachment = node.mapped();
    epoll_ctl(attachment.pPort->fdEpoll, EPOLL_CTL_DEL, static_cast<int>(sock), nullptr);
    attachment.Complete(attachment.recv, 0, WSAECONNABORTED);
    attachment.Complete(attachment.send, 0, WSAECONNABORTED);
}

}  // namespace platform
