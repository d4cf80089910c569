#pragma once

#include <cstdint>
#include <vector>

#include "baselib/whandle.h"
#include "baselib/wlock.h"
#include "kestrum/notify.h"

namespace WNET_NETWORK {

// What a connection that has not been confirmed yet tells the listen thread.
struct AcceptReport {
    uint32_t nEventType;  // WNET_EVENT_TCP_DATA or WNET_EVENT_TCP_CLOSED
    uint32_t dwSock;
    uint32_t dwSerial;
};

// Carries reports to the listen thread, in order. Unlike a thread's message queue it never refuses
// one, and it keeps the serial, without which a late report would pass for one of the id's next
// user. Thread-safe; its lock is the innermost.
class AcceptInbox {
public:
    // The record through which the connection with this serial reports.
    NotifyInfo MakeNotify(uint32_t dwSerial) {
        return {NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify),
                reinterpret_cast<uintptr_t>(this), dwSerial};
    }

    // Replaces the contents of the list with what has arrived.
    void TakeAll(std::vector<AcceptReport>& reports) {
        reports.clear();
        VIDIZAVO::WAutoLock lock(&m_lock);
        m_reports.swap(reports);
    }

    // Auto-reset; set when there are reports to take, and by Wake.
    HANDLE GetEvent() const { return m_event.GetHandle(); }
    void Wake() { m_event.Set(); }

private:
    static BOOL OnNotify(uintptr_t context, uint32_t nEventType, uint32_t dwSock,
                         uint32_t /*dwReserved*/, uintptr_t serial) {
        auto& inbox = *reinterpret_cast<AcceptInbox*>(context);
        VIDIZAVO::WAutoLock lock(&inbox.m_lock);
        inbox.m_reports.push_back({nEventType, dwSock, static_cast<uint32_t>(serial)});
        if (inbox.m_reports.size() == 1) inbox.Wake();
        return TRUE;
    }

    VIDIZAVO::WEvent m_event{VIDIZAVO::WEvent::kAutoReset};
    VIDIZAVO::WLock m_lock;
    std::vector<AcceptReport> m_reports;  // Guarded by m_lock.
};

}  // namespace WNET_NETWORK
