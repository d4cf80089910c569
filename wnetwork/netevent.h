// Network events: making them, queueing them on a socket and announcing them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "baselib/simplemsgqueue.h"
#include "baselib/wlock.h"
#include "baselib/wmemoryallocator.h"
#include "kestrum/network.h"
#include "kestrum/refptr.h"
#include "platform/socketio.h"

namespace WNET_NETWORK {

using platform::Endpoint;
using BufferPtr = RefPtr<VIDIZAVO::WBuffer>;

struct EventReturner {
    // Releases the event's buffer too.
    void operator()(WNET_EVENT* pEvent) const;
};

using EventPtr = std::unique_ptr<WNET_EVENT, EventReturner>;

// A record with every other field cleared. Null when there is no memory.
EventPtr MakeEvent(uint32_t nEventType, uint32_t dwSock, Endpoint local, Endpoint remote = {});

// Hands the event a buffer and the part of it that is the event's data.
void AttachData(WNET_EVENT& event, BufferPtr buffer, std::span<uint8_t> data);

inline constexpr char kNoBufferText[] = "Alloc %d bytes from memory allocator failed!";

// From the library's pool. A failure is logged.
BufferPtr AllocBuffer(uint32_t dwSize);

// Non-zero when the notification was delivered. A failure is logged.
BOOL WNET_Notify(uint32_t dwId, uint32_t nEventType, const NotifyInfo* pNotify);

// A socket address in the wanted family. IPv4 can be had as IPv6, but not the other way round.
bool ConvertAddress(const void* pAddress, platform::AddressFamily family,
                    platform::SocketAddressBuffer converted);

// The events of one socket or listen, and who is told of them. Thread-safe.
//
// Notifications are made under its lock, so that none goes to an old target once SetNotify or Close
// has returned. Pop does not take that lock.
class SockEventQueue {
public:
    // Closed at first.
    explicit SockEventQueue(uint32_t dwCapacity);
    ~SockEventQueue() { Close(); }

    void Open(uint32_t dwId, const NotifyInfo& notify, uint32_t dwUserData);
    // Gives back what is queued, and forgets the target and the user value.
    void Close();

    // Announces the oldest queued event, if there is one, to the new target.
    void SetNotify(const NotifyInfo& notify);
    NotifyInfo GetNotify() const;
    void SetUserData(uint32_t dwUserData) { m_dwUserData = dwUserData; }

    // Queues without announcing. When the queue is full or closed, the caller keeps the event.
    [[nodiscard]] bool Push(EventPtr& event);
    // Push, announced when the queue was empty or a notification has failed since the last one.
    [[nodiscard]] bool PushData(EventPtr& event);
    // True when it was delivered.
    bool Notify(uint32_t nEventType);
    // Announces the oldest event, unless the target has already been told of the queued data.
    void RepeatFailedNotify();

    // The oldest event with the current user value, or null; also null when the queue has passed to
    // another id since the caller looked it up.
    EventPtr Pop(uint32_t dwId);
    // Pop, if the calling thread is the one that is notified.
    EventPtr PopIfNotified(uint32_t dwId);

    uint32_t GetCount() const { return m_queue.GetCount(); }
    uint32_t GetCapacity() const { return m_queue.GetCapacity(); }
    bool IsFull() const { return m_queue.IsFull(); }

private:
    bool Push(EventPtr& event, unsigned* pCount);

    VIDIZAVO::SimpleMsgQueue<WNET_EVENT> m_queue;
    std::atomic<uint32_t> m_dwUserData = 0;

    mutable VIDIZAVO::WLock m_lock;
    NotifyInfo m_notify;           // Written under both locks.
    bool m_bDataNotified = false;  // Guarded by m_lock.

    VIDIZAVO::WLock m_popLock;  // Inside m_lock.
    uint32_t m_dwId = 0;        // Written under both locks.
};

}  // namespace WNET_NETWORK
