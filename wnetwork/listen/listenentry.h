#pragma once

#include <cstdint>
#include <functional>

#include "baselib/simplemsgqueue.h"
#include "baselib/whandle.h"
#include "wnetwork/managers.h"
#include "wnetwork/netevent.h"

namespace WNET_NETWORK {

// One place in the listen table: a listening socket, its events and who is told of them.
// The listen manager's lock guards it; only Pop and GetEvent need no lock.
class ListenEntry {
public:
    static constexpr uint32_t kDefaultAcceptTimeoutMs = 15000;

    // Gets a connection that owns its handle, and the record that describes it.
    using OnConnection = std::function<void(platform::UniqueSocket, const AcceptRecord&)>;

    ListenEntry() { m_queue.Close(); }

    // A failure is logged and leaves the entry free.
    bool Open(uint32_t dwId, Endpoint local, const NotifyInfo& notify);
    // Frees the entry, and refuses the connections whose announcement is still queued.
    void Close(IListenCallback& callback);

    bool IsInUse() const { return static_cast<bool>(m_sock); }
    uint32_t GetId() const { return m_dwId; }
    // Null when the system could not make it.
    HANDLE GetEvent() const { return m_event.GetHandle(); }

    void SetNotify(const NotifyInfo& notify) { m_notify = notify; }
    uint32_t GetAcceptTimeout() const { return m_dwAcceptTimeoutMs; }
    void SetAcceptTimeout(uint32_t dwTimeoutMs) { m_dwAcceptTimeoutMs = dwTimeoutMs; }

    // Whether its event is worth a wait. It is not once the listen has failed, nor for a moment
    // after the system ran out of descriptors: another try would only fail again.
    bool IsAccepting(uint32_t dwNow) const;
    // Whether connections may be waiting that no event will tell of: after such a shortage,
    // after an event without a connection, and when there has been none for a long time.
    bool NeedsPoll(uint32_t dwNow) const;

    // Handles what the socket has recorded.
    void Serve(const OnConnection& onConnection);
    // Accepts without having been told of a connection.
    void Poll(const OnConnection& onConnection);
    // Does nothing unless the listen has failed and its owner has not heard of it.
    void RepeatFailure();

    // Queues WNET_EVENT_TCP_ACCEPT if there is room, without a notification.
    void QueueAnnouncement(uint32_t dwSock, const AcceptRecord& record);
    // True when it was delivered.
    bool Notify(uint32_t dwId, uint32_t nEventType) const;
    EventPtr Pop();

private:
    // The name of the step that failed, or null.
    const char* OpenSocket(Endpoint local);
    // False when the listening socket has failed. bTold: the system, or a long silence, has told
    // of a connection.
    bool AcceptWaiting(const OnConnection& onConnection, bool bTold);
    // Logs a full queue and nudges the owner to take from it.
    void ReportFullQueue();
    void ReportFailure();
    void Push(EventPtr event);

    VIDIZAVO::WEvent m_event{VIDIZAVO::WEvent::kManualReset};
    VIDIZAVO::SimpleMsgQueue<WNET_EVENT> m_queue;  // Open while the entry is in use.
    platform::UniqueSocket m_sock;
    uint32_t m_dwId = 0;
    NotifyInfo m_notify;
    Endpoint m_local;
    uint32_t m_dwAcceptTimeoutMs = kDefaultAcceptTimeoutMs;
    uint32_t m_dwLastAcceptTime = 0;
    bool m_bStarved = false;  // The last accept found no descriptor or memory.
    // The last FD_ACCEPT has yielded no connection. Wine re-arms it only by an accept that
    // succeeds.
    bool m_bEventInDoubt = false;
    bool m_bFailed = false;
    bool m_bFailureNotified = false;
};

}  // namespace WNET_NETWORK
