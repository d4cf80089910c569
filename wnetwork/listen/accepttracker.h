#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

#include "wnetwork/listen/acceptinbox.h"
#include "wnetwork/listen/listenentry.h"
#include "wnetwork/managers.h"

namespace WNET_NETWORK {

// Follows each accepted connection until its owner has been told of it. A connection is pending
// until its first data; then it is announced on its listen and confirmed to the TCP manager.
// Not thread-safe: the listen manager's lock guards it.
class AcceptTracker {
public:
    // The arguments outlive it. The listen with the id n is listens[n - 1].
    AcceptTracker(IListenCallback& callback, AcceptInbox& inbox, std::span<ListenEntry> listens)
        : m_callback(callback), m_inbox(inbox), m_listens(listens) {}

    // Hands the connection to the TCP manager, or closes it when that has no room.
    void Adopt(platform::UniqueSocket sock, AcceptRecord record);
    void OnReport(const AcceptReport& report);

    // Closes the pending connections that have been silent for their time-out.
    void CloseSilent(uint32_t dwNow);
    // Repeats the notifications that failed, and drops the records that are too old to matter.
    void Retry(uint32_t dwNow);

    // Closes the listen, and with it every connection of which its owner has not taken notice.
    void CloseListen(ListenEntry& listen);

    size_t GetPendingCount() const { return m_pending.size(); }

private:
    struct Announcement {
        uint32_t dwSerial = 0;
        uint32_t dwListen = 0;
        uint32_t dwMadeTime = 0;
        uint32_t dwAttemptTime = 0;  // of the last notification
        bool bAnnounced = false;
        bool bClosed = false;  // The connection closed before it was confirmed.
    };

    void Confirm(uint32_t dwSock, const AcceptRecord& record);
    // Makes the notifications that are still owed. True when the record has no further use.
    bool CatchUp(uint32_t dwSock, Announcement& announcement, uint32_t dwNow);
    ListenEntry& GetListen(uint32_t dwListen) const { return m_listens[dwListen - 1]; }

    IListenCallback& m_callback;
    AcceptInbox& m_inbox;
    const std::span<ListenEntry> m_listens;
    uint32_t m_dwLastSerial = 0;

    // By socket id. The listen of every record is in use.
    std::map<uint32_t, AcceptRecord> m_pending;
    std::map<uint32_t, Announcement> m_announcements;
};

}  // namespace WNET_NETWORK
