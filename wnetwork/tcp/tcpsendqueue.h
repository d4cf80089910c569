#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "wnetwork/netevent.h"

namespace WNET_NETWORK {

// The bytes that a TCP socket has accepted and the system has not, one piece for each send.
// Not thread-safe: the socket's send lock guards it.
class TcpSendQueue {
public:
    TcpSendQueue() = default;
    ~TcpSendQueue() { Clear(); }
    TcpSendQueue(const TcpSendQueue&) = delete;
    TcpSendQueue& operator=(const TcpSendQueue&) = delete;

    bool IsEmpty() const { return m_pHead == nullptr; }
    // A piece counts in full until it is removed.
    uint64_t GetBytes() const { return m_nBytes; }

    // Copies the data. False when there is no memory.
    [[nodiscard]] bool Append(std::span<const uint8_t> data) {
        const auto dwSize = static_cast<uint32_t>(data.size());
        VIDIZAVO::WBuffer* pPiece = AllocBuffer(dwSize).Detach();
        if (!pPiece) return false;
        std::copy(data.begin(), data.end(), pPiece->GetData());
        pPiece->m_dwLength = dwSize;
        (m_pHead ? m_pTail->m_pNext : m_pHead) = pPiece;
        m_pTail = pPiece;
        m_nBytes += dwSize;
        return true;
    }

    // These four are about the oldest piece, so the queue must not be empty.
    std::span<const uint8_t> GetUnsent() const {
        return {m_pHead->GetData() + m_pHead->m_dwOffset,
                m_pHead->m_dwLength - m_pHead->m_dwOffset};
    }
    BufferPtr SharePiece() const { return BufferPtr::Share(m_pHead); }
    void MarkSent(uint32_t dwCount) { m_pHead->m_dwOffset += dwCount; }
    void RemovePiece() {
        m_nBytes -= m_pHead->m_dwLength;
        std::exchange(m_pHead, m_pHead->m_pNext)->Release();
    }

    void Clear() {
        while (!IsEmpty()) {
            RemovePiece();
        }
    }

private:
    VIDIZAVO::WBuffer* m_pHead = nullptr;
    VIDIZAVO::WBuffer* m_pTail = nullptr;  // Meaningless while the queue is empty.
    uint64_t m_nBytes = 0;
};

}  // namespace WNET_NETWORK
