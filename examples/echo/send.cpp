#include <cstdio>
#include <string>

#include "commands.h"
#include "tally.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pace {
    uint32_t dwWindow;              // the most messages in flight
    std::chrono::seconds patience;  // how long a connected session may go without an echo
};

// Even messages of one byte can be told apart within this window. The library notices a dead
// connection well within this time.
constexpr Pace kReliablePace = {256, std::chrono::seconds(60)};
// Nothing holds a UDP sender back, so what is in flight has to fit the receivers' socket buffers.
constexpr Pace kUnsequencedPace = {16, std::chrono::seconds(5)};

class Sender {
public:
    Sender(ISessionManager& sessions, const Inbox& inbox, const Options& options)
        : m_sessions(sessions),
          m_options(options),
          m_bReliable(options.dwSessionType == SESSION_TYPE_RELIABLE),
          m_pace(m_bReliable ? kReliablePace : kUnsequencedPace),
          m_wSessionID(sessions.CreateSession(options.link.c_str(), options.dwSessionType,
                                              kEchoAppID, inbox.Target())),
          m_tally(options.dwSize) {
        if (m_wSessionID == 0) m_failure = "cannot create a session to " + options.link;
    }

    ~Sender() { m_sessions.CloseSession(m_wSessionID); }

    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool IsDone() const { return !m_failure.empty() || m_tally.Received() == m_options.dwCount; }

    void Step() {
        while (const auto pEvent = TakeEvent(m_sessions, m_wSessionID)) {
            Handle(*pEvent);
        }
        if (IsDone() || !m_bConnected) return;
        FillWindow();
        if (Clock::now() - m_lastEvent > m_pace.patience) m_failure = "echoes are missing";
    }

    // Prints the outcome. An unsequenced session promises no order, so there it is only counted.
    bool Report() const {
        if (!m_failure.empty()) std::fprintf(stderr, "kestrum-echo: %s\n", m_failure.c_str());
        std::fflush(stderr);
        std::printf("sent %u received %u lost %u duplicated %u reordered %u reconnects %u\n",
                    m_tally.Sent(), m_tally.Received(), m_tally.Lost(), m_tally.Duplicated(),
                    m_tally.Reordered(), m_dwReconnects);
        return m_tally.Received() == m_options.dwCount && m_tally.Damaged() == 0 &&
               m_tally.Duplicated() == 0 && (!m_bReliable || m_tally.Reordered() == 0);
    }

private:
    void Handle(const SESSION_EVENT2& event) {
        m_lastEvent = Clock::now();
        switch (event.nEventType) {
            case SESSION_EVENT_CREATED:
                m_bConnected = true;
                break;
            case SESSION_EVENT_CONNECT_FAILED:
                m_failure = "cannot connect to " + m_options.link;
                break;
            case SESSION_EVENT_DATA:
                m_tally.CountEcho({event.pData, event.dwDataLen});
                if (m_tally.Damaged() != 0) m_failure = "an echo came back damaged";
                break;
            case SESSION_EVENT_DISCONNECTED:
                m_bConnected = false;
                break;
            case SESSION_EVENT_RECONNECTED:
                m_bConnected = true;
                ++m_dwReconnects;
                break;
            case SESSION_EVENT_CLOSED:
                if (!IsDone()) m_failure = "the session has ended";
                break;
            default:
                // SESSION_EVENT_WRITABLE has done its work by waking this thread.
                break;
        }
    }

    void FillWindow() {
        while (m_tally.Sent() < m_options.dwCount && m_tally.InFlight() < m_pace.dwWindow) {
            const HRESULT hr = m_sessions.SendSessionBuffer(
                m_wSessionID, m_tally.NextMessage().data(), m_options.dwSize);
            if (hr == E_INVALIDARG || hr == E_OUTOFMEMORY) {
                m_failure = "--size is more than this session's messages can hold";
            }
            // After any other refusal an event tells how to go on.
            if (FAILED(hr)) return;
            m_tally.CountSent();
        }
    }

    ISessionManager& m_sessions;
    const Options& m_options;
    const bool m_bReliable;
    const Pace m_pace;
    const uint16_t m_wSessionID;
    Tally m_tally;
    bool m_bConnected = false;
    uint32_t m_dwReconnects = 0;
    Clock::time_point m_lastEvent;
    std::string m_failure;
};

}  // namespace

bool Send(Host& host, const Options& options, const std::atomic<bool>& bStop) {
    if (options.proxy.type != WNET_PROXY_NONE &&
        host.Query<IWNetwork>(IID_IWNetwork)->SetProxy(&options.proxy) != WNET_OK) {
        throw std::runtime_error("cannot use that proxy");
    }
    const auto pSessions = host.Query<ISessionManager>(IID_ISessionManager);
    Sender sender(*pSessions, host.GetInbox(), options);
    while (!sender.IsDone() && !bStop) {
        host.GetInbox().Wait();
        sender.Step();
    }
    return sender.Report();
}
