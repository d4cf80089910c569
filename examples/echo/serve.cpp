#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// A peer that keeps sending without taking its echoes is dropped at this much.
constexpr size_t kMostHeldBytes = size_t{64} << 20;

// The messages of one session that have still to go back, oldest first.
class Backlog {
public:
    void Add(const SESSION_EVENT2& event) {
        m_nBytes += Cost(m_messages.emplace_back(event.pData, event.pData + event.dwDataLen));
    }

    // Keeps what the session cannot take yet. Any other refusal is final: the session is ending,
    // or it is an unsequenced one, which may lose messages.
    void Flush(ISessionManager& sessions, uint16_t wSessionID) {
        for (; !m_messages.empty(); m_messages.pop_front()) {
            const Message& message = m_messages.front();
            const auto dwLength = static_cast<uint32_t>(message.size());
            if (sessions.SendSessionBuffer(wSessionID, message.data(), dwLength) == E_PENDING) {
                return;
            }
            m_nBytes -= Cost(message);
        }
    }

    bool IsEmpty() const { return m_messages.empty(); }
    bool IsTooLarge() const { return m_nBytes > kMostHeldBytes; }

private:
    using Message = std::vector<uint8_t>;

    static size_t Cost(const Message& message) { return sizeof(Message) + message.size(); }

    std::deque<Message> m_messages;
    size_t m_nBytes = 0;
};

// False when the session is to be closed. Takes every event, also while nothing can be sent: a
// server is notified only when the queue was empty, and a session whose events are left stops
// reading, its peer's acknowledgements included.
bool TakeEvents(ISessionManager& sessions, uint16_t wSessionID, Backlog& backlog) {
    while (const auto pEvent = TakeEvent(sessions, wSessionID)) {
        if (pEvent->nEventType == SESSION_EVENT_CLOSED || backlog.IsTooLarge()) return false;
        if (pEvent->nEventType == SESSION_EVENT_DATA) backlog.Add(*pEvent);
    }
    return true;
}

void Listen(ISessionManager& sessions, const Inbox& inbox, const Options& options) {
    if (FAILED(sessions.RegisterApplication(kEchoAppID, inbox.Target(), options.dwSecurityType))) {
        throw std::runtime_error("cannot register the application");
    }
    const std::string port = std::to_string(options.wPort);
    if (!sessions.ListenTcp(0, options.wPort) || !sessions.ListenUdp(0, options.wPort)) {
        throw std::runtime_error("cannot listen on port " + port + ": it is in use or not allowed");
    }
    std::printf("listening on TCP and UDP port %s\n", port.c_str());
    std::fflush(stdout);
}

}  // namespace

void Serve(Host& host, const Options& options, const std::atomic<bool>& bStop) {
    const auto pSessions = host.Query<ISessionManager>(IID_ISessionManager);
    Listen(*pSessions, host.GetInbox(), options);

    std::map<uint16_t, Backlog> backlogs;
    while (!bStop) {
        for (const uint16_t wSessionID : host.GetInbox().Wait()) {
            if (TakeEvents(*pSessions, wSessionID, backlogs[wSessionID])) continue;
            pSessions->CloseSession(wSessionID);
            backlogs.erase(wSessionID);
        }
        // All of them, since only a reliable session is sure to report that it is writable again.
        for (auto& [wSessionID, backlog] : backlogs) {
            backlog.Flush(*pSessions, wSessionID);
        }
        std::erase_if(backlogs, [](const auto& entry) { return entry.second.IsEmpty(); });
    }
}
