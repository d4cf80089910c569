// The resolver in a running framework.
#include <future>
#include <optional>

#include "platform/network.h"
#include "sessionmanager/dns/dnsresolver.h"
#include "tests/sessionmanager/dnsmessages.h"
#include "tests/sessionmanager/nameservice.h"
#include "tests/support/sessionclock.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

constexpr char kPingAnswered[] = "DNSResolver::ProcessPingMsg";
constexpr char kFellBack[] = "Fall back to synchronize dns parse.";
constexpr char kSystemAnswered[] = "Resolve Domain: ";

class DnsResolverTest : public NameServiceTest {
protected:
    using Addresses = std::vector<std::string>;

    void TearDown() override {
        m_host.reset();
        NameServiceTest::TearDown();
    }

    SessionHost& Host() { return m_host ? *m_host : m_host.emplace(); }
    const LogCapture& Log() { return Host().Log(); }

    void Restart(bool bAsync) {
        const auto pConfig = Host().GetFramework().Query<IConfigCenter>(IID_IConfigCenter);
        pConfig->Set("kestrum.net.dns.async", bAsync ? "true" : "false");
        Host()->ResetNetWorkProbe();
    }

    // With a new resolver, since the first began before its log could be captured.
    void StartAsync(size_t nServers = 2) {
        Restart(false);
        const size_t nBefore = Logged(kPingAnswered);
        Restart(true);
        ASSERT_TRUE(Log().WaitFor(kPingAnswered, nBefore + nServers));
    }

    size_t Logged(std::string_view text) {
        // This logs an ERROR line, and so waits for every line before that.
        Host()->InitPacedCtr(FALSE, 0);
        return Log().Count(text);
    }

    Addresses Resolve(const std::string& link) {
        ServerAddr* pList = nullptr;
        const uint32_t dwCount =
            Host()->GetServerAddrList(link.c_str(), ADDR_TYPE_TCP, 0, 0, &pList);
        Addresses addresses;
        for (const ServerAddr& addr : std::span(pList, dwCount)) {
            addresses.push_back(VIDIZAVO::IPToString(addr.dwIP) + ":" + std::to_string(addr.wPort));
        }
        Host()->FreeServerAddrList(pList);
        return addresses;
    }

    std::future<Addresses> BeginResolve(const std::string& link) {
        return std::async(std::launch::async, [this, link] { return Resolve(link); });
    }

    std::optional<SessionHost> m_host;
};

TEST_F(DnsResolverTest, SessionsReachNamesThroughARealServer) {
    UseServers({kMainIP});
    std::optional<Dnsmasq> server(kMainIP);
    ASSERT_TRUE(Host().Serve());
    StartAsync(1);
    EXPECT_NE(Host().Connect("TCP:One.Test.:7100"), 0);
    EXPECT_EQ(Logged("DNS Response one.test.: 127.0.0.1"), 1u);

    // Neither of the two answers the selector's pings, which then wait for their time-out.
    auto both = BeginResolve("TCP:www.test:7100");
    ASSERT_TRUE(Log().WaitFor("ReqDomains[www.test ]"));
    Advance(Host(), kPingUnanswered);
    EXPECT_THAT(both.get(), UnorderedElementsAre("127.0.0.2:7100", "127.0.0.3:7100"));

    server.reset();
    EXPECT_THAT(Resolve("TCP:one.test:1;TCP:ONE.test:2;TCP:one.test:1"),
                ElementsAre("127.0.0.1:1", "127.0.0.1:2"));
    EXPECT_EQ(Logged(kSystemAnswered), 0u);
}

TEST_F(DnsResolverTest, LocalNamesNeedNoQueryAndTwoCallersShareOne) {
    // The comment hides the line from all but the system's resolver.
    const std::string self = platform::HostName().value_or("");
    WriteWholeFile("hosts", "127.0.0.7 listed\n127.0.0.8 " + self + " # this host\n");
    ScriptedServer server(kMainIP);
    StartAsync();
    EXPECT_THAT(Resolve("TCP:listed:1"), ElementsAre("127.0.0.7:1"));
    EXPECT_THAT(Resolve("TCP:localhost:1"), ElementsAre("127.0.0.1:1"));
    EXPECT_THAT(Resolve("TCP:" + self + ":1"), ElementsAre("127.0.0.8:1"));
    EXPECT_EQ(Logged("INF:GetHosts Info listed: 127.0.0.7"), 1u);
    EXPECT_EQ(Logged("Failed"), 0u);
    EXPECT_EQ(server.Drain(), 0u);

    auto first = BeginResolve("TCP:a.test:1");
    const std::string query = server.NextQuery();
    auto second = BeginResolve("TCP:listed:2;TCP:A.test:3");
    ASSERT_TRUE(Log().WaitFor("INF:GetHosts Info listed", 2));
    server.Reply(ResponseTo(query, {AddressRecord(7)}));
    EXPECT_THAT(first.get(), ElementsAre("127.0.0.7:1"));
    EXPECT_THAT(second.get(), ElementsAre("127.0.0.7:2", "127.0.0.7:3"));
    while (server.IsReadable()) {
        EXPECT_EQ(server.NextQuery(), query);
    }
}

TEST_F(DnsResolverTest, ASilentMainServerGivesWayToTheSecondary) {
    ScriptedServer silent(kMainIP);
    const Dnsmasq secondary(kSecondaryIP);
    StartAsync();
    EXPECT_THAT(Resolve("TCP:one.test:1"), ElementsAre("127.0.0.1:1"));
    EXPECT_EQ(silent.Drain(), 4u);

    // One that does not even answer pings is no longer asked first.
    UseServers({kUnreachableIP, kSecondaryIP});
    StartAsync(1);
    ASSERT_TRUE(Log().WaitFor("Ping dns nameserver timeout."));
    EXPECT_THAT(Resolve("TCP:one.test:1"), ElementsAre("127.0.0.1:1"));
    EXPECT_EQ(Logged("Error occurred"), 0u);
    EXPECT_EQ(Logged(kSystemAnswered), 0u);
}

TEST_F(DnsResolverTest, FallsBackOnlyWhenTheSystemDoesBetterAndReturnsWithNewServers) {
    UseServers({kMainIP});
    WriteWholeFile("hosts", "127.0.0.7 hidden.test # from all but the system's resolver\n");
    const Dnsmasq server(kMainIP);
    StartAsync(1);
    const auto resolveAfterTimeout = [&](const std::string& link) {
        auto result = BeginResolve(link);
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            Advance(Host(), kClockStepMs);
        }
        return result.get();
    };
    EXPECT_THAT(resolveAfterTimeout("TCP:127.0.0.9:1;TCP:none.test:1"), ElementsAre("127.0.0.9:1"));
    EXPECT_EQ(Logged("ERR: Resolve domain[none.test,] Failed."), 1u);
    EXPECT_EQ(Logged(kFellBack), 0u);
    EXPECT_THAT(resolveAfterTimeout("TCP:hidden.test:1"), ElementsAre("127.0.0.7:1"));
    EXPECT_EQ(Logged(kFellBack), 1u);
    EXPECT_THAT(Resolve("TCP:one.test:1"), ElementsAre("127.0.0.1:1"));
    EXPECT_EQ(Logged(kSystemAnswered), 2u);

    const auto changeServers = [&](const std::vector<uint32_t>& servers, std::string_view line) {
        const size_t nBefore = Logged(line);
        UseServers(servers);
        // In one step, or the clock would run on while the new ping is under way.
        platform::AdvanceClock(5000);
        return Log().WaitFor(line, nBefore + 1);
    };
    EXPECT_TRUE(changeServers({kUnreachableIP, kMainIP}, kPingAnswered));
    EXPECT_TRUE(changeServers({kUnreachableIP, kUnreachableIP}, kFellBack));
    EXPECT_TRUE(changeServers({}, "Get dns server address failed."));
}

TEST_F(DnsResolverTest, TheSettingLeavesNamesToTheSystemWhoseAnswersMayBeCached) {
    WriteWholeFile("hosts", "127.0.0.7 listed\n");
    const size_t nClients = Logged("INF:Init ");
    Restart(false);
    EXPECT_THAT(Resolve("TCP:listed:1"), ElementsAre("127.0.0.7:1"));
    WriteWholeFile("hosts", "127.0.0.8 listed\n");
    EXPECT_THAT(Resolve("TCP:listed:1"), ElementsAre("127.0.0.8:1"));
    EXPECT_EQ(Logged(kSystemAnswered), 2u);
    EXPECT_EQ(Logged("INF:Init "), nClients);

    Host()->EnableDnsCache(TRUE);
    WriteWholeFile("hosts", "127.0.0.9 listed\n");
    EXPECT_THAT(Resolve("TCP:listed:1"), ElementsAre("127.0.0.8:1"));
    platform::AdvanceClock(SystemResolver::kCacheLifeMs);
    EXPECT_THAT(Resolve("TCP:listed:1"), ElementsAre("127.0.0.9:1"));
    WriteWholeFile("hosts");
    platform::AdvanceClock(SystemResolver::kCacheLifeMs);
    EXPECT_THAT(Resolve("TCP:listed:1;TCP:listed:2"), IsEmpty());
    EXPECT_EQ(Logged("Resolve Domain Failed"), 1u);
}

TEST_F(DnsResolverTest, NobodyWaitsForACallerWhoseNameServerIsSilent) {
    UseServers({kMainIP});
    WriteWholeFile("hosts", "127.0.0.7 listed\n");
    ScriptedServer server(kMainIP);
    const auto nextQueryFor = [&](std::string_view name) {
        std::string query = server.NextQuery();
        while (query.find(WireName(name)) == query.npos && server.IsReadable(kPatienceMs)) {
            query = server.NextQuery();
        }
        return query;
    };
    const auto start = std::chrono::steady_clock::now();
    for (const bool bAsync : {true, false}) {
        SCOPED_TRACE(bAsync);
        ASSERT_TRUE(Host().Serve());
        bAsync ? StartAsync(1) : Restart(false);

        const uint16_t wClosed = Host().Create("TCP:closed.test:7100");
        nextQueryFor("closed.test");
        EXPECT_THAT(Resolve("TCP:listed:1"), ElementsAre("127.0.0.7:1"));
        Host()->CloseSession(wClosed);

        // The new resolver takes over.
        const uint16_t wMoved = Host().Create("TCP:moved.test:7100");
        nextQueryFor("moved.test");
        const Endpoint old = server.Client();
        Host()->ResetNetWorkProbe();
        std::string query;
        do {
            query = nextQueryFor("moved.test");
        } while (server.Client() == old && query.find("moved") != query.npos);
        server.Reply(ResponseTo(query, {AddressRecord(1)}));
        EXPECT_EQ(Host().NextEventType(wMoved), SESSION_EVENT_CREATED);

        Host().Create("TCP:stopped.test:7100");
        nextQueryFor("stopped.test");
        m_host.reset();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPatienceMs));
}

TEST_F(DnsResolverTest, AResetCostsAnAddressListNoneOfItsNames) {
    UseServers({kMainIP});
    ScriptedServer server(kMainIP);
    StartAsync(1);
    auto list = BeginResolve("TCP:127.0.0.7:1;TCP:late.test:2");
    server.NextQuery();
    WriteWholeFile("hosts", "127.0.0.7 late.test\n");
    Host()->ResetNetWorkProbe();
    EXPECT_THAT(list.get(), ElementsAre("127.0.0.7:1", "127.0.0.7:2"));
}

// Waiters are notified in order, so a forgotten one would meet the ruined memory before the last.
TEST_F(DnsResolverTest, APingIsWithdrawnWithItsResolver) {
    UseServers({kUnreachableIP});
    const auto pNetwork = Host().GetFramework().Query<IWNetwork>(IID_IWNetwork);
    alignas(DNSResolver) std::array<std::byte, sizeof(DNSResolver)> place{};
    auto* pResolver = new (place.data()) DNSResolver;
    pResolver->Init(pNetwork.Get(), nullptr);
    pResolver->~DNSResolver();
    place.fill(std::byte{0xFF});

    const std::string address = VIDIZAVO::IPToString(kUnreachableIP) + "/32";
    ASSERT_EQ(ChildProcess("ip", {"address", "add", address, "dev", "lo"}).Wait(kPatienceMs), 0);
    NotifyRecorder later;
    pNetwork->Ping(kUnreachableIP, later.Target());
    EXPECT_TRUE(later.WaitFor(WNET_EVENT_PING_RESULT));
    pNetwork->CancelPing(kUnreachableIP, later.Target());
    ChildProcess("ip", {"address", "delete", address, "dev", "lo"}).Wait(kPatienceMs);
}

}  // namespace
}  // namespace test
