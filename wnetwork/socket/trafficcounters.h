#pragma once

#include <atomic>
#include <cstdint>

#include "kestrum/network.h"

namespace WNET_NETWORK {

// A manager's statistics. Thread-safe; the four words are not read as one.
class TrafficCounters {
public:
    void CountSend(uint32_t dwLength) {
        m_dwSendCalls.fetch_add(1, std::memory_order_relaxed);
        m_dwBytesSent.fetch_add(dwLength, std::memory_order_relaxed);
    }

    // Only data events count.
    void CountTaken(const WNET_EVENT* pEvent) {
        if (!pEvent) return;
        if (pEvent->nEventType != WNET_EVENT_TCP_DATA &&
            pEvent->nEventType != WNET_EVENT_UDP_DATA) {
            return;
        }
        m_dwDataEventsTaken.fetch_add(1, std::memory_order_relaxed);
        m_dwBytesTaken.fetch_add(pEvent->dwDataLen, std::memory_order_relaxed);
    }

    uint32_t Get(uint32_t* pdwSendCalls, uint32_t* pdwDataEventsTaken, uint32_t* pdwBytesSent,
                 uint32_t* pdwBytesTaken) const {
        if (!pdwSendCalls || !pdwDataEventsTaken || !pdwBytesSent || !pdwBytesTaken) {
            return WNET_ERR_FAIL;
        }
        *pdwSendCalls = m_dwSendCalls;
        *pdwDataEventsTaken = m_dwDataEventsTaken;
        *pdwBytesSent = m_dwBytesSent;
        *pdwBytesTaken = m_dwBytesTaken;
        return WNET_OK;
    }

private:
    std::atomic<uint32_t> m_dwSendCalls = 0;
    std::atomic<uint32_t> m_dwDataEventsTaken = 0;
    std::atomic<uint32_t> m_dwBytesSent = 0;
    std::atomic<uint32_t> m_dwBytesTaken = 0;
};

}  // namespace WNET_NETWORK
