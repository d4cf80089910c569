// A server that is sent garbage, hostile packets and silent connections goes on serving its other
// sessions, and gets its sockets and ids back.
#include <array>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sessionclock.h"
#include "tests/system/holdings.h"
#include "tests/system/scenario.h"

namespace test {
namespace {

constexpr Endpoint kServer{kLoopbackIP, kSessionPort};
constexpr uint16_t kApps = 4;  // from kAppID, one for each security type
constexpr uint32_t kShortestTimeoutMs = 15000;
constexpr uint32_t kSettleMs = 300000;
constexpr uint32_t kPendingRequestMs = 35000;

// An application that closes only what it is told has ended, and talks to itself over a few honest
// sessions.
class Victim {
public:
    Victim() {
        EXPECT_TRUE(m_host.Serve());
        for (uint16_t i = 1; i < kApps; ++i) {
            m_host->RegisterApplication(kAppID + i, m_host.Notified().Target(), i);
        }
        AddHonest("TCP", SESSION_TYPE_RELIABLE, kAppID);
        AddHonest("TCP", SESSION_TYPE_RELIABLE, kAppID + SESSION_SECURITY_AES_ECB);
        AddHonest("UDP", SESSION_TYPE_UNSEQUENCED, kAppID);
    }

    SessionHost& Host() { return m_host; }
    size_t HonestIdCount() const { return 2 * m_honest.size(); }
    // Peers are not authenticated: whoever knows the id of a UDP session can speak for its peer.
    bool IsOpenToForgery(uint16_t wID) const { return wID == m_honest.back().wServer; }
    uint16_t ReliableID() const { return m_honest.front().wServer; }
    bool HasStrangers() const { return !m_strangers.empty(); }
    size_t StrangersSeen() const { return m_nAccepted - m_honest.size(); }
    uint64_t Exchanges() const { return m_nExchanges; }

    // Any other event of an honest session, even a disconnection, is a failure.
    [[nodiscard]] bool Serve() {
        TendStrangers();
        return std::ranges::all_of(m_honest, [this](const Pair& pair) {
            const std::string text = std::to_string(++m_nExchanges);
            return m_host.Send(pair.wClient, text) == S_OK &&
                   m_host.NextData(pair.wServer) == text &&
                   m_host.Send(pair.wServer, text) == S_OK && m_host.NextData(pair.wClient) == text;
        });
    }

private:
    struct Pair {
        uint16_t wClient;
        uint16_t wServer;
    };

    void AddHonest(const char* pszProtocol, uint32_t dwType, uint16_t wAppID) {
        const uint16_t wClient = m_host.Connect(LinkTo(pszProtocol), dwType, wAppID);
        m_host.Send(wClient, "hello");
        m_honest.push_back({wClient, m_host.NextAccepted()});
        EXPECT_EQ(m_host.NextData(m_honest.back().wServer), "hello");
        ++m_nAccepted;
    }

    void TendStrangers() {
        const std::vector<uint32_t> accepted = m_host.Notified().IdsOf(SESSION_EVENT_ACCEPTED);
        for (; m_nAccepted < accepted.size(); ++m_nAccepted) {
            const auto wID = static_cast<uint16_t>(accepted[m_nAccepted]);
            m_host->SetSessionTimeout(wID, kShortestTimeoutMs);
            m_strangers.insert(wID);
        }
        std::erase_if(m_strangers, [this](uint16_t wID) {
            while (const SessionEvent pEvent = m_host.TakeEvent(wID)) {
                if (pEvent->nEventType != SESSION_EVENT_CLOSED) continue;
                m_host->CloseSession(wID);
                return true;
            }
            return false;
        });
    }

    SessionHost m_host;
    std::vector<Pair> m_honest;
    std::set<uint16_t> m_strangers;
    size_t m_nAccepted = 0;
    uint64_t m_nExchanges = 0;
};

class Attacker {
public:
    Attacker(Trial& trial, const Victim& victim) : m_trial(trial), m_victim(victim) {}

    void Attack() {
        AttackOverTcp();
        AttackOverUdp();
    }

    // The connections that it never closes.
    size_t HeldCount() const { return m_held.size(); }
    uint64_t PacketCount() const { return m_nPackets; }

private:
    bool OneIn(uint32_t dwCount) { return m_trial.Between(1, dwCount) == 1; }
    uint8_t UpTo(uint8_t bMost) { return static_cast<uint8_t>(m_trial.Between(0, bMost)); }
    uint16_t Word() { return static_cast<uint16_t>(m_trial.Between(0, UINT16_MAX)); }

    std::string Garbage(uint32_t dwMost) {
        std::string bytes(m_trial.Between(0, dwMost), '\0');
        std::ranges::generate(bytes, [this] { return static_cast<char>(Word()); });
        return bytes;
    }

    std::string Request(uint8_t bVersion) {
        const auto wAppID = static_cast<uint16_t>(kAppID + UpTo(kApps));
        return wire::ConnectRequest(wAppID, kPeerID, UpTo(SESSION_TYPE_UNSEQUENCED_KCP),
                                    wire::kEverySecurityType, bVersion);
    }

    // Of any type, and now and then cut short or with a byte changed.
    std::string Packet(uint16_t wDst, uint8_t bVersion) {
        ++m_nPackets;
        std::string packet;
        switch (UpTo(5)) {
            case 0:
                packet = wire::Data(wDst, Garbage(1500), bVersion);
                break;
            case 1:
                packet = wire::Ack(wDst, Word(), bVersion);
                break;
            case 2:
                packet = wire::ReconnectRequest(wDst, kAppID, kPeerID, Word(), UpTo(2), UpTo(1));
                break;
            case 3:
                packet = wire::Heartbeat(wDst, bVersion);
                break;
            default:
                packet = wire::Packet(UpTo(15), wDst, Garbage(10), bVersion);
        }
        if (OneIn(16)) packet[UpTo(wire::kHeaderSize - 1)] = static_cast<char>(Word());
        if (OneIn(16)) packet.resize(UpTo(wire::kHeaderSize + 1));
        return packet;
    }

    uint8_t Version() { return OneIn(4) ? UpTo(15) : wire::kVersion; }

    void AttackOverTcp() {
        PeerConnection connection = PeerConnection::To(kSessionPort);
        ASSERT_TRUE(connection);
        switch (UpTo(5)) {
            case 0:
                break;
            case 1:
                connection.Send(Garbage(OneIn(2) ? 12 : 5000));
                break;
            case 2:
                connection.Send(Packet(m_victim.ReliableID(), wire::kVersion));
                break;
            case 3:
                connection.Send(Packet(m_wLastID, wire::kVersion));
                break;
            default:
                AbuseSession(connection);
        }
        if (OneIn(3)) {
            connection.Reset();
        } else if (OneIn(2) && m_held.size() < kMostHeld) {
            m_held.push_back(std::move(connection));
        }
    }

    void AbuseSession(PeerConnection& connection) {
        const uint8_t bVersion = Version();
        connection.Send(Request(bVersion));
        if (OneIn(4)) return;
        const std::string response = ReadPacket(connection);
        if (!wire::IsAcceptance(response)) return;
        m_wLastID = wire::SourceOf(response);
        for (int i = UpTo(kMostPackets); i > 0; --i) {
            connection.Send(Packet(m_wLastID, std::min(bVersion, wire::kVersion)));
        }
    }

    void AttackOverUdp() {
        UdpPeer peer;
        const uint8_t bVersion = Version();
        peer.Send(Request(bVersion), kServer);
        const std::string response = ReadPacket(peer);
        ASSERT_EQ(wire::TypeOf(response), wire::kConnectResponse);
        const std::array targets = {wire::SourceOf(response), m_victim.ReliableID(), m_wLastID,
                                    Word()};
        for (int i = UpTo(kMostPackets); i > 0; --i) {
            const std::string datagram =
                OneIn(4) ? Garbage(3000) : Packet(targets.at(UpTo(targets.size() - 1)), bVersion);
            if (!wire::TypeOf(datagram) || !m_victim.IsOpenToForgery(wire::U16At(datagram, 2))) {
                peer.Send(datagram, kServer);
            }
        }
    }

    static constexpr uint8_t kMostPackets = 20;
    // Both ends are this process's, and a usual limit is 1024 descriptors.
    static constexpr size_t kMostHeld = 200;

    Trial& m_trial;
    const Victim& m_victim;
    std::list<PeerConnection> m_held;
    uint16_t m_wLastID = 0;
    uint64_t m_nPackets = 0;
};

}  // namespace

void RunHostilePeers(Trial& trial) {
    Victim victim;
    ASSERT_TRUE(victim.Serve());
    const size_t nIdleSockets = CountSockets();
    Attacker attacker(trial, victim);
    const uint32_t dwAttacks = trial.Form(100, 5000);
    for (uint32_t i = 0; i < dwAttacks; ++i) {
        ASSERT_NO_FATAL_FAILURE(attacker.Attack());
        ASSERT_TRUE(victim.Serve()) << "after attack " << i;
    }

    const size_t nLimit = nIdleSockets + attacker.HeldCount();
    bool bServing = true;
    const auto serve = [&] { return bServing = bServing && victim.Serve(); };
    const DWORD dwStart = GetTickCount();
    EXPECT_TRUE(AdvanceUntil(
        victim.Host(), kSettleMs,
        [&] { return !serve() || (!victim.HasStrangers() && CountSockets() <= nLimit); }))
        << CountSockets() << " sockets instead of " << nLimit
        << "; strangers: " << victim.HasStrangers();
    trial.Report("seconds until all was given back", (GetTickCount() - dwStart) / 1000);
    if (trial.IsLong()) {
        AdvanceUntil(victim.Host(), kPendingRequestMs, [&] { return !serve(); });
        const size_t nFree = CountFreeSessionIds();
        EXPECT_EQ(nFree, kSessionIdCount - victim.HonestIdCount());
        trial.Report("free session ids", nFree);
    }
    EXPECT_TRUE(serve());

    trial.Report("attacks over each transport", dwAttacks);
    trial.Report("hostile session packets", attacker.PacketCount());
    trial.Report("connections held open", attacker.HeldCount());
    trial.Report("hostile sessions accepted", victim.StrangersSeen());
    trial.Report("honest exchanges", victim.Exchanges());
}

}  // namespace test
