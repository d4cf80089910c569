// Ownership of an event that was taken from IWNetwork.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "kestrum/network.h"

namespace VIDIZAVO {

struct NetEventReturner {
    IWNetwork* pNetwork = nullptr;

    // TCP and UDP events come from one pool.
    void operator()(WNET_EVENT* pEvent) const { pNetwork->FreeTcpEvent(pEvent->dwSock, pEvent); }
};

// A handler that takes one by reference keeps the event by moving it away.
using NetEventPtr = std::unique_ptr<WNET_EVENT, NetEventReturner>;

inline std::span<const uint8_t> DataOf(const WNET_EVENT& event) {
    return {event.pData, event.dwDataLen};
}

}  // namespace VIDIZAVO
