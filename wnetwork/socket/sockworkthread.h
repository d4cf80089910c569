#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "baselib/whandle.h"
#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "platform/socketio.h"
#include "wnetwork/socket/iwsock.h"

namespace WNET_NETWORK {

// Waits on up to 63 sockets and calls their handlers. Results are WNET_RESULT codes.
class CSockWorkThread final : public VIDIZAVO::WThread {
public:
    // The last handle of a wait is the stop event.
    static constexpr uint32_t kSlots = MAXIMUM_WAIT_OBJECTS - 1;

    ~CSockWorkThread() override { Stop(); }

    uint32_t Start();
    uint32_t Stop();

    // The socket stays the caller's, and its handlers may run before this returns.
    uint32_t AddSock(uint32_t dwSlot, IWSock* pSock, long nEventMask);
    // On return no handler of the socket runs on another thread, or will.
    uint32_t RemoveSock(uint32_t dwSlot, IWSock* pSock);

    // Has the thread call OnWake of the slot's socket, if there is one. Takes no lock, so anybody
    // may call it at any moment between Start and Stop.
    void Wake(uint32_t dwSlot);

    DWORD ThreadProc() override;

private:
    struct Slot {
        VIDIZAVO::UniqueHandle event;  // Constant while the thread runs.
        IWSock* pSock = nullptr;       // Guarded by m_slotLock.
        std::atomic<bool> bWoken = false;
    };

    void Serve(Slot& slot);
    static void Vacate(Slot& slot);

    // Set by the new thread, for Start.
    VIDIZAVO::WEvent m_prepared{VIDIZAVO::WEvent::kAutoReset};
    std::atomic<bool> m_bCanWait = false;

    VIDIZAVO::WLock m_slotLock;
    std::array<Slot, kSlots> m_slots;
};

// The work threads of one manager: the socket with table index i is in slot i % 63 of thread
// i / 63, which starts with its first socket. Not thread-safe: the manager's table lock guards it.
class SockWorkThreads {
public:
    uint32_t Create(uint32_t dwMaxSocks);
    // Stops those that run.
    void Destroy();

    uint32_t AddSock(uint32_t dwIndex, IWSock* pSock, long nEventMask);
    void RemoveSock(uint32_t dwIndex, IWSock* pSock);
    // Needs no lock, once a socket has been added at this index.
    void Wake(uint32_t dwIndex);

private:
    CSockWorkThread& ThreadOf(uint32_t dwIndex) {
        return m_threads[dwIndex / CSockWorkThread::kSlots];
    }
    static uint32_t SlotOf(uint32_t dwIndex) { return dwIndex % CSockWorkThread::kSlots; }

    std::unique_ptr<CSockWorkThread[]> m_threads;
};

}  // namespace WNET_NETWORK
