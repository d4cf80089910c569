// What needs no name server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "baselib/byteorder.h"
#include "baselib/whandle.h"
#include "platform/nameservice.h"
#include "platform/random.h"
#include "sessionmanager/dns/dnscache.h"
#include "sessionmanager/dns/dnsconfig.h"
#include "sessionmanager/dns/pendingnames.h"
#include "tests/sessionmanager/dnsmessages.h"
#include "tests/support/sessionhost.h"

namespace test {
namespace {

using testing::ElementsAre;
using VIDIZAVO::kNoIP;
using VIDIZAVO::MakeIP;

// From a buffer of its exact size, so that the sanitizer sees a read beyond it.
std::optional<DnsResponse> Parse(const std::string& datagram) {
    return DnsParseResponse(std::vector<uint8_t>(datagram.begin(), datagram.end()));
}

TEST(DnsMessage, QueriesCarryOnlyNamesThatFit) {
    const auto make = [](const std::string& name) {
        return DnsMakeQuery(0x1234, DnsMakeQuestion(name, DnsType::kMx));
    };
    EXPECT_EQ(make("Ab.C"), FromHex("1234 0100 0001 0000 0000 0000 026162 0163 00 000f 0001"));
    EXPECT_EQ(make("ab.c."), make("ab.c"));

    const std::string label(63, 'a');
    const std::string longest = label + "." + label + "." + label + "." + std::string(61, 'a');
    EXPECT_TRUE(make(longest + "."));
    for (const auto& name :
         std::vector<std::string>{longest + "a", label + "a.b", "a..b", ".a", "a..", ".", ""}) {
        EXPECT_FALSE(make(name)) << name;
    }
}

TEST(DnsMessage, ResponsesYieldTheirSoundAnswersAndNoMore) {
    const std::string query = QueryFor("a.test");  // 24 bytes
    const std::string one = AddressRecord(1);
    const auto owned = [](std::string_view owner) {
        return Record(1, Bytes("7f000002"), 60, Bytes(owner));
    };
    // The name behind this padding lies at 0x15c, which a pointer's second byte cannot hold.
    const std::string padding = Record(16, std::string(0x15c - 36, 'x') + WireName("far"));
    const struct {
        const char* pszWhat;
        std::string datagram;
        std::string data;
    } cases[] = {
        {"alias", ResponseTo(query, {Record(5, WireName("b")), one, AddressRecord(2)}),
         Bytes("7f000001 7f000002")},
        {"labels, then a pointer", ResponseTo(query, {owned("0162 c00e")}), Bytes("7f000002")},
        {"far pointer", ResponseTo(query, {padding, owned("c15c")}), Bytes("7f000002")},
        {"wrong sizes", ResponseTo(query, {Record(1, "abc"), Record(1, "abcdefgh"), one}),
         Bytes("7f000001")},
        {"pointer loop", ResponseTo(query, {owned("c018"), one}), ""},
        {"loop with a label", ResponseTo(query, {owned("0161 c018")}), ""},
        {"pointer outside", ResponseTo(query, {one, owned("ffff")}), Bytes("7f000001")},
        {"additional record", ResponseTo(query, {one}) + AddressRecord(2), Bytes("7f000001")},
        {"exchange",
         ResponseTo(QueryFor("a.test", 15), {padding, Record(15, Bytes("000a 026d78 c15c"))}),
         "mx.far"},
        {"exchange beyond its record",
         ResponseTo(QueryFor("a.test", 15), {Record(15, Bytes("000a")), one}), ""},
    };
    for (const auto& [pszWhat, datagram, data] : cases) {
        SCOPED_TRACE(pszWhat);
        const auto response = Parse(datagram);
        ASSERT_TRUE(response);
        EXPECT_EQ(VIDIZAVO::AsText(response->data), data);
        for (size_t nSize = 0; nSize < datagram.size(); ++nSize) {
            const auto cut = Parse(datagram.substr(0, nSize));
            ASSERT_EQ(cut.has_value(), nSize >= query.size());
            EXPECT_TRUE(!cut || data.starts_with(VIDIZAVO::AsText(cut->data)));
        }
    }

    const auto read = [&](const std::vector<std::string>& answers) {
        return Parse(ResponseTo(query, answers)).value();
    };
    EXPECT_EQ(read(std::vector(300, one)).data.size(), 1024u);
    EXPECT_EQ(read({AddressRecord(1, 5), one}).dwTtlSeconds, 5u);
    EXPECT_EQ(read({AddressRecord(1, 0x80000000)}).dwTtlSeconds, 0u);
}

TEST(DnsConfig, ServerListsAndHostsFilesAreRead) {
    const uint32_t dwFirst = MakeIP(10, 0, 0, 1);
    const uint32_t dwSecond = MakeIP(10, 0, 0, 2);
    const auto fromConf = [](std::string_view text) {
        return DnsParseSystemNameServers(platform::ParseResolvConf(text));
    };
    EXPECT_EQ(fromConf("#nameserver 9.9.9.9\nsearch x\nnameserver ::1\nnameserver 2001:db8::53\n"
                       "nameserver \t10.0.0.1 # 9.9.9.9\nnameserver 1::53\nnameserver\n"
                       "nameserver 10.0.0.2\r\nnameserver 10.0.0.3"),
              (DnsNameServers{dwFirst, dwSecond}));
    EXPECT_EQ(fromConf("nameserver 10.0.0.1"), (DnsNameServers{dwFirst, kNoIP}));
    EXPECT_FALSE(fromConf("nameserver fe80::1%eth0\n"));

    EXPECT_EQ(DnsParseServerList("10.0.0.1,\t10.0.0.2:65535 10.0.0.3:65536 10.0.0.4"), dwSecond);
    EXPECT_EQ(DnsParseRegistryNameServers("10.0.0.1, 10.0.0.2 10.0.0.3"),
              (DnsNameServers{dwFirst, dwSecond}));
    EXPECT_FALSE(DnsParseRegistryNameServers("x 10.0.0.2"));
    EXPECT_FALSE(DnsParseRegistryNameServers(""));

    EXPECT_EQ(
        ParseHostsFile(" 10.0.0.1\ta,B c\r\n\n::1 d\n10.0.0.3 e # f\nx g\n10.0.0.2 a h"),
        (HostsMap{{"a", dwFirst}, {"B", dwFirst}, {"c", dwFirst}, {"g", kNoIP}, {"h", dwSecond}}));
}

TEST(DnsCache, KeepsTheLastUsedAnswersUntilTheyExpire) {
    DnsCache cache;
    const auto question = [](size_t n) { return DnsQuestion{std::to_string(n)}; };
    for (size_t n = 0; n <= DnsCache::kMaxAnswers; ++n) {
        cache.Store(question(n), {1}, 100);
        ASSERT_TRUE(cache.DnsFindCachedAnswer(question(0), 100));
    }
    EXPECT_FALSE(cache.DnsFindCachedAnswer(question(1), 100));
    EXPECT_FALSE(cache.DnsFindCachedAnswer({"2", DnsType::kMx}, 100));
    cache.Store(question(2), {}, 200);
    EXPECT_THAT(cache.DnsFindCachedAnswer(question(2), 100), testing::Pointee(ElementsAre(1)));
    EXPECT_FALSE(cache.DnsFindCachedAnswer(question(2), 101));
}

TEST(PendingNames, GoFourTimesToEachServerAlsoWhenTheClockWraps) {
    constexpr uint32_t kStart = UINT32_MAX - 250;
    PendingNames pending;
    EXPECT_TRUE(pending.Add("a", kStart));
    EXPECT_FALSE(pending.Add("a", kStart));
    std::string rounds;
    for (uint32_t dwMs = 60; dwMs <= 1020; dwMs += 60) {
        const auto due = pending.TakeDue(kStart + dwMs);
        rounds += due.empty() ? '-' : "MS"[due.front().bSecondary];
    }
    EXPECT_EQ(rounds, "-M-M-M-S-S-S-S---");
    EXPECT_TRUE(pending.Add("a", kStart));
}

TEST(NameService, TheSystemAnswersAndASessionReachesLocalhost) {
    std::array<uint8_t, 16> first{};
    std::array<uint8_t, 16> second{};
    ASSERT_TRUE(platform::FillUnpredictably(first) && platform::FillUnpredictably(second));
    EXPECT_NE(first, second);
    EXPECT_THAT(platform::HostsFilePath(),
                testing::AnyOf("", testing::AllOf(testing::EndsWith("hosts"),
                                                  testing::Not(testing::HasSubstr("%")))));
    EXPECT_THAT(platform::ListNameServers(), testing::Not(testing::Contains("")));
    EXPECT_THAT(platform::RegistryNameServers(), testing::Not(testing::Contains('\0')));
    EXPECT_EQ(platform::ResolveHostUnless("localhost", {}), VIDIZAVO::kLoopbackIP);

    SessionHost host;
    ASSERT_TRUE(host.Serve());
    EXPECT_NE(host.Connect("TCP:localhost:" + std::to_string(kSessionPort)), 0);
}

}  // namespace
}  // namespace test
