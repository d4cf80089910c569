#include "wnetwork/socket/overlapped.h"

#include <utility>

namespace WNET_NETWORK {

struct OverlappedSlot::Context : platform::IoRequest {
    IOverlappedSock* pSock = nullptr;
    OverlappedTag tag = OverlappedTag::kRecv;
    Owner owner;
};

int DispatchCompletion(const platform::Completion& completion) {
    const auto& context = static_cast<OverlappedSlot::Context&>(*completion.pRequest);
    return context.pSock ? context.pSock->OnCompleted(context.tag, completion) : 0;
}

void OverlappedSlot::EnsureContext() {
    if (m_pContext) return;
    m_pContext = std::make_shared<Context>();
    m_pContext->pSock = m_pSock;
    m_pContext->tag = m_tag;
}

bool OverlappedSlot::Post(platform::CompletionPort& port, platform::Socket sock,
                          platform::IoOperation operation, Owner owner,
                          std::span<const uint8_t> bytes, platform::Endpoint remote) {
    EnsureContext();
    m_pContext->owner = std::move(owner);
    m_pContext->buffer = {const_cast<uint8_t*>(bytes.data()), bytes.size()};
    m_pContext->remote = remote;
    m_bPending = port.Post(sock, operation, m_pContext);
    return m_bPending;
}

void OverlappedSlot::PostCompletion(platform::CompletionPort& port) {
    EnsureContext();
    m_bPending = port.PostCompletion(0, m_pContext);
}

void OverlappedSlot::Finish() {
    if (m_pContext) m_pContext->owner.Reset();
    m_bPending = false;
}

void OverlappedSlot::Clear() {
    if (m_pContext) m_pContext->pSock = nullptr;
    m_pContext.reset();
    m_bPending = false;
}

}  // namespace WNET_NETWORK
