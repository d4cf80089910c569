/*
 * Wraps a Windows I/O completion port for overlapped socket operations. Post and PostCompletion
 * first let State::Hold give the request a reference to itself, so that it and its buffer outlive
 * the caller's pointer while the system uses them. Dequeue finds the request again through its
 * OVERLAPPED, takes that reference back with LetGo and hands it to the caller. dwPending counts
 * the requests in between, which lets the destructor drain them.
 */
#include "platform/completionport.h"

#include <atomic>
#include <utility>

#include "platform/bsdsockets.h"

namespace platform {

struct CompletionPort::State {
    const HANDLE hPort = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    std::atomic<uint32_t> dwPending = 0;

    // Before the system gets it, since another thread may dequeue it at once.
    void Hold(const std::shared_ptr<IoRequest>& pRequest) {
        // Resets the OVERLAPPED and the in/out address length for each use. A request can
        // therefore be in only one operation at a time.
        pRequest->native = {.nAddressLength = sizeof(sockaddr_in), .pRequest = pRequest.get()};
        pRequest->pSelfWhilePending = pRequest;
        ++dwPending;
    }

    std::shared_ptr<IoRequest> LetGo(IoRequest& request) {
        --dwPending;
        // Moving the reference out breaks the cycle; the request lives on only through the result
        // or another owner.
        return std::move(request.pSelfWhilePending);
    }
};

namespace {

constexpr DWORD kLastCompletionWaitMs = 5000;

// The port reports in the file system's numbers.
int ToSocketError(DWORD dwError) {
    switch (dwError) {
        case ERROR_MORE_DATA:
            return WSAEMSGSIZE;
        case ERROR_NETNAME_DELETED:
        case ERROR_PORT_UNREACHABLE:
            return WSAECONNRESET;
        case ERROR_HOST_UNREACHABLE:
            return WSAENETRESET;
        case ERROR_CONNECTION_ABORTED:
            return WSAECONNABORTED;
        default:
            // Other codes pass unchanged.
            return static_cast<int>(dwError);
    }
}

// The address, its length and the flags lie in the request because the system may write them after
// the call returns. The WSABUF can be a local, since Winsock copies it during the call. The remote
// IP is stored in network byte order, the port in host order.
int Start(SOCKET sock, IoOperation operation, IoRequest& request) {
    IoRequest::Native& native = request.native;
    native.address.sin_family = AF_INET;
    native.address.sin_addr.s_addr = request.remote.dwIP;
    native.address.sin_port = htons(request.remote.wPort);
    auto* pAddress = reinterpret_cast<sockaddr*>(&native.address);
    WSABUF buffer{static_cast<ULONG>(request.buffer.size()),
                  reinterpret_cast<char*>(request.buffer.data())};
    switch (operation) {
        case IoOperation::kRecv:
            return WSARecv(sock, &buffer, 1, nullptr, &native.dwFlags, &native.overlapped, nullptr);
        case IoOperation::kSend:
            return WSASend(sock, &buffer, 1, nullptr, 0, &native.overlapped, nullptr);
        case IoOperation::kRecvFrom:
            return WSARecvFrom(sock, &buffer, 1, nullptr, &native.dwFlags, pAddress,
                               &native.nAddressLength, &native.overlapped, nullptr);
        case IoOperation::kSendTo:
            return WSASendTo(sock, &buffer, 1, nullptr, 0, pAddress, native.nAddressLength,
                             &native.overlapped, nullptr);
    }
    return SOCKET_ERROR;
}

}  // namespace

CompletionPort::CompletionPort() : m_pState(std::make_unique<State>()) {}

CompletionPort::~CompletionPort() {
    // A request that never comes back is never freed: the system may still write to it.
    while (m_pState->dwPending > 0 && Dequeue(kLastCompletionWaitMs)) {
    }
    if (m_pState->hPort) CloseHandle(m_pState->hPort);
}

// The key comes back with each completion of this socket.
bool CompletionPort::Attach(Socket sock, uintptr_t key) {
    return m_pState->hPort && SetNonBlocking(sock, true) &&
           CreateIoCompletionPort(reinterpret_cast<HANDLE>(sock), m_pState->hPort, key, 0);
}

bool CompletionPort::Post(Socket sock, IoOperation operation,
                          const std::shared_ptr<IoRequest>& pRequest) {
    m_pState->Hold(pRequest);
    // Success at once still queues a completion, so the request stays held until Dequeue.
    if (Start(sock, operation, *pRequest) == 0) return true;
    const int nError = WSAGetLastError();
    // A cut datagram is only a warning to the system, which queues a completion for it too.
    const bool bCut = operation == IoOperation::kRecvFrom && nError == WSAEMSGSIZE;
    if (nError == WSA_IO_PENDING || bCut) return true;
    // No completion will come, so the reference and the count are taken back here.
    m_pState->LetGo(*pRequest);
    return false;
}

// Arrives in Dequeue with zero bytes and no error. Start does not run, so the request's remote is
// then overwritten from the address that Hold reset.
bool CompletionPort::PostCompletion(uintptr_t key, const std::shared_ptr<IoRequest>& pRequest) {
    m_pState->Hold(pRequest);
    if (PostQueuedCompletionStatus(m_pState->hPort, 0, key, &pRequest->native.overlapped))
        return true;
    m_pState->LetGo(*pRequest);
    return false;
}

std::optional<Completion> CompletionPort::Dequeue(DWORD dwTimeoutMs) {
    DWORD dwBytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* pOverlapped = nullptr;
    const BOOL bDone =
        GetQueuedCompletionStatus(m_pState->hPort, &dwBytes, &key, &pOverlapped, dwTimeoutMs);
    // Without an OVERLAPPED nothing was dequeued, as on a timeout. With one, a false bDone means
    // that the operation itself failed, and its request must still be let go.
    if (!pOverlapped) return std::nullopt;
    const int nError = bDone ? 0 : ToSocketError(GetLastError());

    // The cast relies on the OVERLAPPED being at the very start of Native.
    const auto& native = *reinterpret_cast<IoRequest::Native*>(pOverlapped);
    native.pRequest->remote = {IPv4Of(&native.address), ntohs(native.address.sin_port)};
    return Completion{key, m_pState->LetGo(*native.pRequest), bDone ? dwBytes : 0, nError};
}

}  // namespace platform
