#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace WNET_NETWORK {

// A socket as its work thread sees it. The handlers run on that thread under its slot lock; a
// negative result takes the socket out of its slot and calls OnClose.
class IWSock {
public:
    virtual ~IWSock() = default;

    virtual int OnConnect() = 0;
    virtual int OnAccept() = 0;
    virtual int OnRead() = 0;
    virtual int OnWrite() = 0;
    // Reports the end to the owner. The handle stays open until the owner closes the socket.
    virtual int OnClose() = 0;

    virtual platform::Socket GetSocket() = 0;
    // Gives the send queue up to a second to empty.
    virtual void WaitSendDone() = 0;
    virtual uint32_t GetSockId() = 0;
    // The FD_ events that matter in the socket's present state.
    virtual long GetEventMask() = 0;

    // The turn that was asked for with CSockWorkThread::Wake.
    virtual int OnWake() { return 0; }
    // Asked before every OnClose of the work thread. A socket that has data left to deliver answers
    // false: it keeps its slot, and is asked again after its next negative result.
    virtual bool ReadyToClose() { return true; }
};

}  // namespace WNET_NETWORK
