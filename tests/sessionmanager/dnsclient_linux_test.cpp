#include <set>

#include "platform/linux/testclock.h"
#include "tests/sessionmanager/dnsmessages.h"
#include "tests/sessionmanager/nameservice.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class DnsClientTest : public NameServiceTest {
protected:
    void SetUp() override {
        NameServiceTest::SetUp();
        if (IsSkipped()) return;
        s_results.clear();
        m_pClient.reset(DnsClientInit());
        ASSERT_TRUE(m_pClient);
    }

    void Ask(std::string_view name, DnsType type = DnsType::kA, bool bSecondary = false) {
        DnsClientQueue(m_pClient.get(), this, name, type, Keep, bSecondary);
    }

    // Polls until there are that many, and takes them. Each reads "status name data".
    std::vector<std::string> Results(size_t nCount = 1) {
        WaitUntil([&] {
            DnsClientPoll(m_pClient.get());
            return s_results.size() >= nCount;
        });
        return std::exchange(s_results, {});
    }

    DnsClientPtr m_pClient;

private:
    static void Keep(const DnsResult* pResult) {
        const std::string data = pResult->type == DnsType::kMx
                                     ? std::string(VIDIZAVO::AsText(pResult->data))
                                     : ToHex(pResult->data);
        s_results.push_back(std::to_string(static_cast<int>(pResult->status)) + " " +
                            (pResult->pszName ? pResult->pszName : "") + " " + data);
    }

    static inline std::vector<std::string> s_results;
};

TEST_F(DnsClientTest, AsksARealServerAndRemembersItsAnswers) {
    {
        const Dnsmasq server(kMainIP);
        Ask("www.test");
        EXPECT_THAT(Results(), ElementsAre(testing::AnyOf("0 www.test 7f0000027f000003",
                                                          "0 www.test 7f0000037f000002")));
        Ask("one.test", DnsType::kMx);
        EXPECT_THAT(Results(), ElementsAre("0 one.test mx.one.test"));
        Ask("One.Test.");
        EXPECT_THAT(Results(), ElementsAre("0 one.test. 7f000001"));
        Ask("none.test");
        EXPECT_THAT(Results(), ElementsAre("1 none.test "));
    }
    Ask("ONE.test");
    Ask("none.test");
    Ask(std::string(64, 'a') + ".test");
    EXPECT_THAT(Results(0), ElementsAre("0 one.test 7f000001", "0 none.test ", "3  "));

    platform::AdvanceClock(61000);
    Ask("one.test");
    Ask("none.test");
    EXPECT_THAT(Results(0), ElementsAre("0 none.test "));
    platform::AdvanceClock(301000);
    Ask("none.test");
    EXPECT_THAT(Results(0), ElementsAre("2 one.test "));
}

TEST_F(DnsClientTest, IgnoresForgedAndMalformedResponses) {
    ScriptedServer server(kMainIP);
    Ask("a.test");
    const std::string query = server.NextQuery();
    ASSERT_EQ(query.substr(2), QueryFor("a.test").substr(2));
    const std::string forged = ResponseTo(query, {AddressRecord(66)});
    const auto changed = [&](size_t nOffset, char chBits) {
        std::string datagram = forged;
        datagram[nOffset] = static_cast<char>(datagram[nOffset] ^ chBits);
        return datagram;
    };

    UdpPeer(kDnsPort, kSecondaryIP).Send(forged, server.Client());
    UdpPeer(0, kMainIP).Send(forged, server.Client());
    const std::vector<std::string> datagrams = {
        "",
        "runt",
        forged + std::string(3000, 'x'),
        changed(0, 1),       // id
        changed(2, '\x80'),  // a query
        changed(5, 3),       // two questions
        changed(13, 2),      // name
        changed(21, 14),     // type
        changed(23, 2),      // class
        ResponseTo(changed(13, 2).substr(0, query.size()), {}),
        forged.substr(0, forged.size() - 1),
        ResponseTo(query, {Record(1, "abcde")}),
        ResponseTo(query, {Record(1, "abcd", 60, Bytes("c018"))}),
    };
    for (const std::string& datagram : datagrams) {
        server.Reply(datagram);
    }
    // Letter case is the server's to change.
    server.Reply(ResponseTo(changed(13, 0x20).substr(0, query.size()), {AddressRecord(1)}));
    EXPECT_THAT(Results(), ElementsAre("0 a.test 7f000001"));
}

TEST_F(DnsClientTest, KeepsFewQueriesAndDrawsTheirIds) {
    ScriptedServer server(kMainIP);
    std::set<uint16_t> steps;
    uint16_t wLastID = 0;
    for (size_t n = 0; n < kDnsMaxActiveQueries; ++n) {
        Ask(std::to_string(n));
        const std::string query = server.NextQuery();
        const auto wID = VIDIZAVO::LoadBigEndian<uint16_t>(AsBytes(query));
        steps.insert(wID - std::exchange(wLastID, wID));
        Ask(std::to_string(n));
        ASSERT_EQ(server.NextQuery(), query);
    }
    EXPECT_GT(steps.size(), kDnsMaxActiveQueries / 2);
    EXPECT_THAT(Results(0), IsEmpty());

    DnsClientNameServers(m_pClient.get()).dwSecondaryIP = VIDIZAVO::kNoIP;
    Ask("unsent", DnsType::kA, true);
    EXPECT_THAT(Results(0), ElementsAre("2 0 "));
    Ask("cancelled");
    DnsCancelQuery(m_pClient.get(), static_cast<DnsClientTest*>(this));
    platform::AdvanceClock(301000);
    EXPECT_THAT(Results(), testing::AllOf(testing::Contains("2 unsent "),
                                          testing::Not(testing::Contains("2 cancelled "))));
}

}  // namespace
}  // namespace test
