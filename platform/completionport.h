// Socket I/O that is started now and reported later, to whichever thread asks. On Windows it is the
// system's completion port; on Linux the thread in Dequeue does the I/O that had to wait.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/socketio.h"

namespace platform {

enum class IoOperation { kRecv, kSend, kRecvFrom, kSendTo };

// One operation, reusable once it has been dequeued. The port keeps it alive until then, so a
// subclass that owns the buffer can be let go of at any moment.
struct IoRequest {
    virtual ~IoRequest() = default;

    // The port's from Post to Dequeue.
    std::span<uint8_t> buffer;
    Endpoint remote;  // given for kSendTo, filled in by kRecvFrom

#ifdef _WIN32
    // For the port alone.
    struct Native {
        OVERLAPPED overlapped{};
        sockaddr_in address{};
        int nAddressLength = 0;
        DWORD dwFlags = 0;
        IoRequest* pRequest = nullptr;
    } native;
    std::shared_ptr<IoRequest> pSelfWhilePending;
#endif
};

struct Completion {
    uintptr_t key = 0;
    std::shared_ptr<IoRequest> pRequest;
    // 0 with an error, and at the end of a stream. A kSend may have taken only a part.
    uint32_t dwBytes = 0;
    int nError = 0;  // a Winsock number
};

// Thread-safe. CloseSocket completes what is pending on a socket, with an error.
class PLATFORM_API CompletionPort {
public:
    CompletionPort();
    // After its sockets have been closed. Drops the completions that nobody took.
    ~CompletionPort();

    // For the rest of the socket's life, and makes it non-blocking. Fails for a socket that has a
    // port, and when the system refused this one its resources.
    [[nodiscard]] bool Attach(Socket sock, uintptr_t key);

    // Exactly one completion follows, or none when it fails (see LastSocketError). A socket has at
    // most one receive and one send pending.
    [[nodiscard]] bool Post(Socket sock, IoOperation operation,
                            const std::shared_ptr<IoRequest>& pRequest);

    // A completion without any I/O, to get the attention of a thread in Dequeue.
    [[nodiscard]] bool PostCompletion(uintptr_t key, const std::shared_ptr<IoRequest>& pRequest);

    // Nothing when the time is up. INFINITE is no limit.
    std::optional<Completion> Dequeue(DWORD dwTimeoutMs);

    struct State;

private:
    const std::unique_ptr<State> m_pState;
};

}  // namespace platform
