// Every operation of the session manager at once, and the framework released in the middle of it.
#include <array>
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sessionclock.h"
#include "tests/system/holdings.h"
#include "tests/system/outsiders.h"
#include "tests/system/scenario.h"

namespace test {
namespace {

constexpr int kUsers = 4;
// User::Step closes sessions at random until no more than this are left.
constexpr size_t kSessionsPerUser = 12;
constexpr uint16_t kApps = 4;  // from kAppID, one for each security type
// The id after the permanent ones: those are 1 to 4, this is 5.
constexpr uint16_t kPassingAppID = kAppID + kApps;
constexpr uint16_t kPassingPort = 7101;
// The UDP listen on this port is lent to new sessions through Life::dwBorrowedListen.
constexpr uint16_t kBorrowedPort = 7102;
constexpr uint16_t kFirstSharedPort = 7120;
constexpr uint32_t kLongestMessage = 1400;
constexpr uint32_t kMostMessagesPerLife = 300;
constexpr uint32_t kLingerMs = 90000;  // with a good margin
// Has to be longer than kLingerMs, or RunChurn could give up before the lingering time has passed.
constexpr uint32_t kSettleMs = 300000;

// 7100 always serves, 7101 comes and goes, 7110 and 7111 are the outsiders', 7112 is closed.
constexpr std::array kLinks = {
    "TCP:127.0.0.1:7100",
    "TCP:127.0.0.1:7110",
    "UDP:127.0.0.1:7100;KCP:127.0.0.1:7100",
    "UDP:127.0.0.1:7101;TCP:127.0.0.1:7101",
    "TCP:127.0.0.1:7100;UDP:127.0.0.2:7100;KCP:127.0.0.3:7100;TCP:127.0.0.2:7100",
    "TCP:127.0.0.1:7112;UDP:127.0.0.4:7101;TCP:localhost:7100;TCP:127.0.0.1:7110",
    "TCP:127.0.0.1:7111;UDP:127.0.0.1:7111;TCP:nowhere.invalid:7100",
};

// The values index both Figures and kFigureNames. The three kLeft figures stay last, because
// RunChurn reports just the eleven before kLeftConnecting.
enum Figure {
    kCreated,
    kConnected,
    kFailed,
    kAccepted,
    kSent,
    kReceived,
    kDisconnected,
    kReconnected,
    kProbeResets,
    kListenChanges,
    kRawEvents,
    kLeftConnecting,
    kLeftReconnecting,
    kLeftOpen,
    kFigureCount,
};

// In the order of Figure. A name left out at the end would compile and leave a null pointer.
constexpr std::array<const char*, kFigureCount> kFigureNames = {
    "sessions created",
    "connects that succeeded",
    "connects that failed",
    "sessions accepted",
    "messages sent",
    "messages received",
    "disconnections",
    "reconnections",
    "probe resets",
    "listen changes",
    "raw events",
    "sessions released while connecting",
    "sessions released while reconnecting",
    "sessions released in other states"};

using Figures = std::array<std::atomic<uint64_t>, kFigureCount>;

// Collects the ids that come with one event code, or with any. Safe from any thread.
class IdCollector {
public:
    // The code 0 stands for any.
    explicit IdCollector(uint32_t dwCode = 0) : m_dwCode(dwCode) {}

    const NotifyInfo* Target() const { return &m_target; }

    std::set<uint32_t> Take() {
        const std::lock_guard lock(m_lock);
        // Emptied under the lock, so an id goes to a single caller and one that arrives meanwhile
        // is kept for the next call.
        return std::exchange(m_ids, {});
    }

private:
    static BOOL Collect(uintptr_t context, uint32_t dwCode, uint32_t dwId, uint32_t, uintptr_t) {
        auto* pThis = reinterpret_cast<IdCollector*>(context);
        const std::lock_guard lock(pThis->m_lock);
        if (pThis->m_dwCode == 0 || dwCode == pThis->m_dwCode) pThis->m_ids.insert(dwId);
        return TRUE;
    }

    const uint32_t m_dwCode;
    // Holds the address of this object, which therefore must stay where it is for as long as
    // anyone may notify it.
    const NotifyInfo m_target{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&Collect),
                              reinterpret_cast<uintptr_t>(this)};
    std::mutex m_lock;
    std::set<uint32_t> m_ids;  // Guarded by m_lock.
};

// One life of the framework, which ends with its sessions, listens and applications in place.
struct Life {
    Life(Figures& totals, bool bServer) : figures(totals), framework({.bServer = bServer}) {
        for (uint16_t i = 0; i < kApps; ++i) {
            // Applications 1 to 4 get the security types 0 to 3.
            EXPECT_EQ(pManager->RegisterApplication(kAppID + i, accepted.Target(), i), S_OK);
        }
        EXPECT_NE(pManager->ListenTcp(0, kSessionPort, TRUE), 0U);
        EXPECT_NE(pManager->ListenUdp(0, kSessionPort, TRUE), 0U);
    }

    // Belongs to the caller, so that the counts add up over several lives.
    Figures& figures;
    // Before the framework, which may notify until it has stopped.
    IdCollector accepted{SESSION_EVENT_ACCEPTED};
    IdCollector rawSockets;
    Framework framework;
    // Declared after the framework, and so released before it.
    const RefPtr<ISessionManager2> pManager =
        framework.Query<ISessionManager2>(IID_ISessionManager2);
    const RefPtr<IWNetwork> pNetwork = framework.Query<IWNetwork>(IID_IWNetwork);
    // The Meddler sets it while the users read it from their own threads; 0 when there is no such
    // listen.
    std::atomic<uint32_t> dwBorrowedListen = 0;
};

// Makes random choices about one life. For one thread at a time.
class Actor {
public:
    // Each actor has a generator of its own, so the threads share no random state. The life must
    // outlast the actor, which keeps only references to it.
    Actor(Life& life, uint64_t nSeed)
        : m_life(life), m_manager(*life.pManager.Get()), m_random(nSeed) {}

protected:
    // From 0 to nLimit - 1; nLimit must not be 0.
    uint32_t Below(size_t nLimit) { return static_cast<uint32_t>(m_random() % nLimit); }
    bool OneIn(size_t nCount) { return Below(nCount) == 0; }
    void Count(Figure figure) { ++m_life.figures[figure]; }

    Life& m_life;
    ISessionManager2& m_manager;

private:
    std::mt19937_64 m_random;
};

// Creates, adopts, uses and closes sessions.
class User : public Actor {
public:
    using Actor::Actor;

    void Step() {
        Adopt();
        if (OneIn(4)) Create();
        // Adopt may have brought in many sessions at once, hence a loop. The victim is picked
        // afresh each time, since erasing invalidates iterators.
        while (m_sessions.size() > kSessionsPerUser) {
            const auto victim = m_sessions.begin() + Below(m_sessions.size());
            m_manager.CloseSession(*victim);
            m_sessions.erase(victim);
        }
        for (const uint16_t wID : m_sessions) {
            if (OneIn(2)) Send(wID);
            if (OneIn(2)) TakeEvents(wID);
        }
    }

    void CloseAll() {
        // Sessions that were accepted but that no user has taken yet would otherwise stay open.
        Adopt();
        // The list is emptied as it is read, so a later call does not close the same ids again.
        for (const uint16_t wID : std::exchange(m_sessions, {})) {
            m_manager.CloseSession(wID);
        }
    }

    void CountLeftOpen() {
        for (const uint16_t wID : m_sessions) {
            SessionInfo info{};
            if (FAILED(m_manager.GetSessionInfo(wID, &info))) continue;
            if (info.dwState == SESSION_STATE_CONNECTING) {
                Count(kLeftConnecting);
            } else {
                // kLeftOpen takes every state other than the two named.
                Count(info.dwState == SESSION_STATE_RECONNECTING ? kLeftReconnecting : kLeftOpen);
            }
        }
    }

private:
    void Adopt() {
        // All users draw from the same collector, so an accepted session goes to whichever user
        // asks first.
        for (const uint32_t dwID : m_life.accepted.Take()) {
            m_sessions.push_back(static_cast<uint16_t>(dwID));
        }
    }

    void Create() {
        const char* pszLink = kLinks.at(Below(kLinks.size()));
        const uint32_t dwType = Below(SESSION_TYPE_UNSEQUENCED_KCP + 1);
        // One value more than there are permanent applications: the draw 4 gives kPassingAppID,
        // which may not be registered at that moment.
        const auto wAppID = static_cast<uint16_t>(kAppID + Below(kApps + 1));
        // The listen may be removed between the load and the call, which is one of the overlaps
        // this test is after. Sessions accepted through it reach the shared collector like the
        // others.
        const uint16_t wID =
            m_manager.CreateSessionWithListen(pszLink, dwType, wAppID, m_life.accepted.Target(),
                                              OneIn(3) ? m_life.dwBorrowedListen.load() : 0);
        if (wID == 0) return;
        Count(kCreated);
        m_sessions.push_back(wID);
        const uint32_t dwOn = 1;
        if (OneIn(3)) m_manager.SetSessionOption(wID, SESSION_OPT_FAST_TIMERS, &dwOn, sizeof(dwOn));
    }

    void Send(uint16_t wID) {
        // From 1 to 1400 bytes, never empty.
        const uint32_t dwLength = 1 + Below(kLongestMessage);
        // Any other result is simply not counted, because the state of the session is not checked
        // before sending.
        if (m_manager.SendSessionBuffer(wID, FilledMessage(dwLength).data(), dwLength) == S_OK) {
            Count(kSent);
        }
    }

    void TakeEvents(uint16_t wID) {
        // Shared by all users' threads: built once, then only read.
        static const std::map<uint32_t, Figure> kFigureOf = {
            {SESSION_EVENT_CREATED, kConnected},         {SESSION_EVENT_CONNECT_FAILED, kFailed},
            {SESSION_EVENT_ACCEPTED, kAccepted},         {SESSION_EVENT_DATA, kReceived},
            {SESSION_EVENT_DISCONNECTED, kDisconnected}, {SESSION_EVENT_RECONNECTED, kReconnected}};
        // Takes all that is waiting. The deleter gives each event back at the end of its turn.
        while (const SessionEvent pEvent{m_manager.GetSessionEvent(wID), {&m_manager}}) {
            EXPECT_EQ(pEvent->wSessionID, wID);
            const auto figure = kFigureOf.find(pEvent->nEventType);
            if (figure != kFigureOf.end()) Count(figure->second);
            // A datagram may be left over from an earlier life, and meant for another cipher.
            if (pEvent->nEventType == SESSION_EVENT_DATA && pEvent->bTcp) {
                // The content follows from the length alone, so the receiver can rebuild what was
                // sent. EXPECT_TRUE keeps up to 1400 raw bytes out of the failure message.
                EXPECT_TRUE(DataOf(*pEvent) == FilledMessage(pEvent->dwDataLen));
            }
        }
    }

    // Used without a lock: by the user's own thread while the crowd runs, and by the test's thread
    // after Halt.
    std::vector<uint16_t> m_sessions;
};

// Changes what the sessions stand on.
class Meddler : public Actor {
public:
    using Actor::Actor;

    void Step() {
        constexpr size_t kRarely = 20;
        if (OneIn(kRarely)) ChangeListens();
        if (OneIn(kRarely)) ChangeApplications();
        // Turns sharing on two times out of three and off otherwise.
        if (OneIn(kRarely)) ShareSockets(!OneIn(3));
        // An event has to be freed under the application id it was taken with, and only this
        // thread changes that id.
        while (WNET_EVENT* pEvent = m_manager.GetRawEvent(m_dwRawApp)) {
            Count(kRawEvents);
            m_manager.FreeRawEvent(m_dwRawApp, pEvent);
        }
    }

    void TakeAllBack() {
        RemoveListens();
        RemoveApplications();
        // Unused shared sockets are swept up only while sharing is on.
        ShareSockets(true);
    }

private:
    void ChangeListens() {
        // The new listens use the same ports, so the old ones have to go first.
        RemoveListens();
        m_dwTcpListen = m_manager.ListenTcp(0, kPassingPort, OneIn(2));
        m_dwUdpListen = m_manager.ListenUdp(0, kPassingPort, OneIn(2));
        m_life.dwBorrowedListen = m_manager.ListenUdp(0, kBorrowedPort, OneIn(2));
        Count(kListenChanges);
    }

    void RemoveListens() {
        // Each id is set to 0 as it is used. RunChurn calls this over and over while it settles,
        // and a listen must not be removed twice.
        m_manager.RemoveTcpListen(std::exchange(m_dwTcpListen, 0));
        m_manager.RemoveUdpListen(std::exchange(m_dwUdpListen, 0));
        m_manager.RemoveUdpListen(m_life.dwBorrowedListen.exchange(0));
    }

    void ChangeApplications() {
        // Must come before m_bRawOverTcp changes, since the ids collected so far are of the old
        // transport.
        RemoveApplications();
        m_manager.RegisterApplication(kPassingAppID, m_life.accepted.Target(), Below(kApps));
        // One transport, so that the ids collected are all of one kind.
        m_bRawOverTcp = OneIn(2);
        // Exactly one of the last two flags is set. The prefix starts empty and is filled in
        // below.
        RawAppInfo info{{}, Outsiders::kRawPrefix.size(), TRUE, m_bRawOverTcp, !m_bRawOverTcp};
        std::ranges::copy(Outsiders::kRawPrefix, info.prefix);
        m_dwRawApp = m_manager.RegisterRawApplication(&info, m_life.rawSockets.Target());
    }

    void RemoveApplications() {
        m_manager.UnregisterApplication(kPassingAppID);
        m_manager.UnregisterRawApplication(std::exchange(m_dwRawApp, 0));
        // After unregistering, the sockets announced so far are left to this class. UDP ids are
        // dropped without a close, since they are not TCP sockets.
        for (const uint32_t dwSock : m_life.rawSockets.Take()) {
            if (m_bRawOverTcp) m_life.pNetwork->CloseTcpSock(dwSock);
        }
    }

    // Fewer ports than servers.
    void ShareSockets(bool bShare) {
        // The range is 7120 to 7121.
        const SessionManagerParam param{bShare, kFirstSharedPort, kFirstSharedPort + 1};
        m_manager.SetSessionManagerParam(SESSION_MANAGER_PARAM_SHARED_UDP, &param);
    }

    uint32_t m_dwTcpListen = 0;
    uint32_t m_dwUdpListen = 0;
    uint32_t m_dwRawApp = 0;
    bool m_bRawOverTcp = false;
};

class Crowd {
public:
    // The seeds are drawn in a fixed order, the Meddler's first and then one for each user.
    Crowd(Life& life, Trial& trial) : m_life(life), m_meddler(life, trial.NewSeed()) {
        for (int i = 0; i < kUsers; ++i) {
            m_users.emplace_back(life, trial.NewSeed());
        }
    }

    // Until every kind of thing has happened once more, and then for that many messages.
    void Run(uint32_t dwMessages) {
        constexpr auto kResetInterval = std::chrono::milliseconds(50);
        for (User& user : m_users) {
            // The thread keeps a reference to its user, which stays valid because a list never
            // moves its elements.
            m_threads.emplace_back([&user] { user.Step(); });
        }
        m_threads.emplace_back([this] { m_meddler.Step(); });
        // Two threads, so that one reset can meet another.
        for (int i = 0; i < 2; ++i) {
            m_threads.emplace_back([this, kResetInterval] {
                m_life.pManager->ResetNetWorkProbe();
                ++m_life.figures[kProbeResets];
                std::this_thread::sleep_for(kResetInterval);
            });
        }
        // The waits follow one another, and each counts from its own start. A timeout leaves only
        // AwaitMore, so the remaining waits still take place.
        for (const Figure figure : {kConnected, kReconnected, kListenChanges, kProbeResets}) {
            AwaitMore(figure, 1);
        }
        AwaitMore(kReceived, dwMessages);
    }

    // Must come before CountLeftOpen and TakeAllBack, which touch the users' sessions without a
    // lock.
    void Halt() { m_threads.clear(); }

    void CountLeftOpen() { std::ranges::for_each(m_users, &User::CountLeftOpen); }

    void TakeAllBack() {
        // The passing listens and applications go first; the users then adopt and close what those
        // had let in.
        m_meddler.TakeAllBack();
        std::ranges::for_each(m_users, &User::CloseAll);
    }

private:
    void AwaitMore(Figure figure, uint64_t nMore) {
        const std::atomic<uint64_t>& nCount = m_life.figures[figure];
        // Relative to the present count, as the figures carry over from earlier lives.
        const uint64_t nGoal = nCount + nMore;
        for (uint64_t nSeen = nCount; nSeen < nGoal; nSeen = nCount) {
            // The patience starts anew with each step forward, so a slow run passes and only a
            // standstill fails. One message every few seconds would do; none for 20 seconds would
            // not.
            ASSERT_TRUE(WaitUntil([&] { return nCount > nSeen; })) << kFigureNames.at(figure);
        }
    }

    Life& m_life;
    Meddler m_meddler;
    std::list<User> m_users;
    // Declared last, and so destroyed before the users and the Meddler that the threads work with.
    std::list<Repeater> m_threads;
};

void ReleaseInTheMiddle(Trial& trial, Figures& figures, uint32_t dwLife) {
    // Even lives are servers, odd ones clients.
    Life life(figures, /*bServer=*/dwLife % 2 == 0);
    Crowd crowd(life, trial);
    // A random number of messages makes the release fall at a different point each time.
    crowd.Run(trial.Between(1, kMostMessagesPerLife));
    // The application's calls may overlap the manager's stop, though not the framework's release.
    if (dwLife % 3 == 2) life.pManager->Stop();
    crowd.Halt();
    // Needs the threads gone and the manager still there, so it stands between Halt and the end of
    // the life.
    crowd.CountLeftOpen();
}

void Report(const Trial& trial, const Figures& figures, size_t nCount) {
    for (size_t i = 0; i < nCount; ++i) {
        trial.Report(kFigureNames.at(i), figures.at(i));
    }
}

}  // namespace

// A release would hide what a running framework fails to give back.
void RunChurn(Trial& trial) {
    Figures figures{};
    Life life(figures, /*bServer=*/true);
    // Taken once the life has its permanent listens, so these belong to the level that must be
    // reached again.
    const size_t nIdleSockets = CountSockets();
    Crowd crowd(life, trial);
    {
        // Outlives the crowd's threads, so the outsiders are there for as long as the users run.
        const Outsiders outsiders;
        crowd.Run(trial.Form(300, 10000));
        crowd.Halt();
    }
    // Stops before the kLeft figures, which are not counted here.
    Report(trial, figures, kLeftConnecting);

    // Sessions are still being accepted, and some linger without a thread or a socket.
    const DWORD dwStart = GetTickCount();
    EXPECT_TRUE(AdvanceUntil(life.framework, kSettleMs,
                             [&] {
                                 // Repeated on every try, since a session accepted after the last
                                 // round would keep its socket. The unsigned difference stays
                                 // right even when the tick count wraps.
                                 crowd.TakeAllBack();
                                 return CountSockets() <= nIdleSockets &&
                                        GetTickCount() - dwStart >= trial.Form(0U, kLingerMs);
                             }))
        << CountSockets() << " sockets after " << nIdleSockets;
    if (!trial.IsLong()) return;

    const size_t nFree = CountFreeSessionIds();
    // Every id must be free again; one still held by a forgotten session would show here.
    EXPECT_EQ(nFree, kSessionIdCount);
    trial.Report("free session ids", nFree);
}

void RunReleases(Trial& trial) {
    Figures figures{};
    const auto live = [&](uint32_t dwFirst, uint32_t dwEnd) {
        const Outsiders outsiders;
        // dwEnd is not included. The first failure ends the series, so later lives do not bury its
        // message.
        for (uint32_t i = dwFirst; i < dwEnd && !testing::Test::HasFailure(); ++i) {
            ReleaseInTheMiddle(trial, figures, i);
        }
    };
    // The first life sets up what the process keeps for good.
    live(0, 1);
    // Taken after the outsiders of the first life have gone too, as they end with each call of
    // live.
    const Holdings before;
    // Counts the first life as well: with 3, the lives 1 and 2 are measured against the holdings.
    const uint32_t dwLives = trial.Form(3, 100);
    live(1, dwLives);
    // After a failed life the comparison would say little, so the test ends here.
    ASSERT_FALSE(testing::Test::HasFailure());
    // Takes stock anew on each try, which leaves time for what is given back late.
    EXPECT_TRUE(WaitUntil([&] { return Holdings().IsWithin(before); }))
        << Holdings() << " after " << before;

    trial.Report("releases", dwLives);
    Report(trial, figures, kFigureCount);
}

}  // namespace test
