// What the sockets that are driven by a completion port share.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "baselib/wbaseobject.h"
#include "kestrum/refptr.h"
#include "platform/completionport.h"

namespace WNET_NETWORK {

enum class OverlappedTag { kRecv = 3, kSend = 4, kWake };

class IOverlappedSock {
public:
    // Negative when the socket has ended.
    virtual int OnCompleted(OverlappedTag tag, const platform::Completion& completion) = 0;

protected:
    ~IOverlappedSock() = default;
};

// For whoever drains a port that serves only these sockets. Any number of threads may call it, but
// not while the socket concerned is in Close or its destructor; a completion that comes after that
// is dropped. It holds a pooled buffer, so the port is drained or destroyed before the library
// stops.
int DispatchCompletion(const platform::Completion& completion);

// One operation of a socket at a time. Not thread-safe.
class OverlappedSlot {
public:
    using Owner = RefPtr<VIDIZAVO::WBaseObject>;

    OverlappedSlot(IOverlappedSock* pSock, OverlappedTag tag) : m_pSock(pSock), m_tag(tag) {}

    bool IsPending() const { return m_bPending; }

    // The owner of the bytes is kept for as long as the system may use them.
    [[nodiscard]] bool Post(platform::CompletionPort& port, platform::Socket sock,
                            platform::IoOperation operation, Owner owner,
                            std::span<const uint8_t> bytes, platform::Endpoint remote = {});
    void PostCompletion(platform::CompletionPort& port);

    // The completion has arrived.
    void Finish();
    // The socket is being closed. A pending context stays with the port and leads nowhere.
    void Clear();

private:
    struct Context;
    friend int DispatchCompletion(const platform::Completion& completion);

    void EnsureContext();

    IOverlappedSock* const m_pSock;
    const OverlappedTag m_tag;
    std::shared_ptr<Context> m_pContext;
    bool m_bPending = false;
};

}  // namespace WNET_NETWORK
