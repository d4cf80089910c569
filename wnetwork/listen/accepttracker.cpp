#include "wnetwork/listen/accepttracker.h"

#include <iterator>

#include "baselib/netutil.h"
#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {
namespace {

using VIDIZAVO::IPToString;

constexpr uint32_t kRetryAfterMs = 3000;
constexpr uint32_t kAnnouncementLifeMs = 300000;

// The table's record of the connection that made the report, or its end.
template <typename Table>
auto FindReporter(Table& table, const AcceptReport& report) {
    const auto it = table.find(report.dwSock);
    return it != table.end() && it->second.dwSerial == report.dwSerial ? it : table.end();
}

// Gives visit(id, record) every record, which it may change, and drops those for which it is true.
template <typename Table, typename Visit>
void Sweep(Table& table, Visit&& visit) {
    for (auto it = table.begin(); it != table.end();) {
        it = visit(it->first, it->second) ? table.erase(it) : std::next(it);
    }
}

}  // namespace

void AcceptTracker::Adopt(platform::UniqueSocket sock, AcceptRecord record) {
    if (++m_dwLastSerial == kNoAcceptSerial) ++m_dwLastSerial;
    record.dwSerial = m_dwLastSerial;
    record.listenThreadNotify = m_inbox.MakeNotify(record.dwSerial);
    // While the handle is still ours.
    platform::SetSocketOption(sock.Get(), platform::SocketOption::kNoDelay, TRUE);

    const uint32_t dwSock = m_callback.OnAcceptSock(&record);
    if (dwSock == 0) {
        WNET_LOG("CreateSock sock failed,remoteip = %s,remoteport = %d.\n",
                 IPToString(record.remote.dwIP).c_str(), record.remote.wPort);
        return;
    }
    static_cast<void>(sock.Release());
    WNET_LOG("Start accept sock %d,remoteip = %s,remoteport = %d.\n", dwSock,
             IPToString(record.remote.dwIP).c_str(), record.remote.wPort);
    m_pending[dwSock] = record;
}

void AcceptTracker::OnReport(const AcceptReport& report) {
    const bool bData = report.nEventType == WNET_EVENT_TCP_DATA;
    if (const auto it = FindReporter(m_pending, report); it != m_pending.end()) {
        if (bData) {
            Confirm(report.dwSock, it->second);
        } else {
            m_callback.OnAcceptResult(report.dwSock, FALSE, report.dwSerial);
        }
        m_pending.erase(it);
        return;
    }

    const auto it = FindReporter(m_announcements, report);
    if (it == m_announcements.end()) {
        if (bData) WNET_LOG("Not found accept sock %d.\n", report.dwSock);
    } else if (!bData) {
        // The socket stays even if its owner has not heard of it yet: it holds the peer's data.
        Announcement& announcement = it->second;
        announcement.bClosed = true;
        if (announcement.bAnnounced && CatchUp(report.dwSock, announcement, timeGetTime())) {
            m_announcements.erase(it);
        }
    }
}

void AcceptTracker::Confirm(uint32_t dwSock, const AcceptRecord& record) {
    ListenEntry& listen = GetListen(record.dwListen);
    listen.QueueAnnouncement(dwSock, record);
    const uint32_t dwNow = timeGetTime();
    m_announcements[dwSock] = {.dwSerial = record.dwSerial,
                               .dwListen = record.dwListen,
                               .dwMadeTime = dwNow,
                               .dwAttemptTime = dwNow,
                               .bAnnounced = listen.Notify(record.dwListen, WNET_EVENT_TCP_ACCEPT)};
    // Second, since it announces the data. The socket takes sends before it is confirmed.
    m_callback.OnAcceptResult(dwSock, TRUE, record.dwSerial);
    WNET_LOG("Accept sock %d successed,remoteip = %s,remoteport = %d.\n", dwSock,
             IPToString(record.remote.dwIP).c_str(), record.remote.wPort);
}

bool AcceptTracker::CatchUp(uint32_t dwSock, Announcement& announcement, uint32_t dwNow) {
    const ListenEntry& listen = GetListen(announcement.dwListen);
    announcement.dwAttemptTime = dwNow;
    if (!announcement.bAnnounced) {
        if (!listen.Notify(announcement.dwListen, WNET_EVENT_TCP_ACCEPT)) return false;
        // An owner that missed the announcement has most likely missed the word of its data too.
        announcement.bAnnounced = listen.Notify(dwSock, WNET_EVENT_TCP_DATA);
        if (!announcement.bAnnounced) return false;
    }
    if (!announcement.bClosed) return false;
    return listen.Notify(dwSock, WNET_EVENT_TCP_CLOSED);
}

void AcceptTracker::CloseSilent(uint32_t dwNow) {
    Sweep(m_pending, [&](uint32_t dwSock, const AcceptRecord& record) {
        if (dwNow - record.dwAcceptTime < record.dwTimeoutMs) return false;
        m_callback.OnAcceptResult(dwSock, FALSE, record.dwSerial);
        WNET_LOG("Accept item timeout,sock = %d,sockid = %d,destip = %s,destport = %d.\n",
                 static_cast<int>(record.sock), dwSock, IPToString(record.remote.dwIP).c_str(),
                 record.remote.wPort);
        return true;
    });
}

void AcceptTracker::Retry(uint32_t dwNow) {
    Sweep(m_announcements, [&](uint32_t dwSock, Announcement& announcement) {
        if (announcement.bAnnounced && !announcement.bClosed) {
            return dwNow - announcement.dwMadeTime > kAnnouncementLifeMs;
        }
        return dwNow - announcement.dwAttemptTime >= kRetryAfterMs &&
               CatchUp(dwSock, announcement, dwNow);
    });
}

void AcceptTracker::CloseListen(ListenEntry& listen) {
    const uint32_t dwListen = listen.GetId();
    listen.Close(m_callback);
    Sweep(m_pending, [&](uint32_t dwSock, const AcceptRecord& record) {
        if (record.dwListen != dwListen) return false;
        // Closed without a line of its own: its owner removed the listen, and the TCP manager logs
        // the close.
        m_callback.OnAcceptResult(dwSock, FALSE, record.dwSerial);
        return true;
    });
    std::erase_if(m_announcements,
                  [dwListen](const auto& item) { return item.second.dwListen == dwListen; });
}

}  // namespace WNET_NETWORK
