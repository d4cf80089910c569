/*
 * Checks how servers are ranked and how long a choice among them waits for pings. The fixture
 * plays one selection after another: Begin sets the candidates and opens their records, Answer
 * brings in a reply, and LeftAt tells the time still to wait and writes the known values into the
 * candidates. The table lives through all selections of a test, so open records and cached answers
 * carry over. Times are offsets from a start just below the 32-bit wrap.
 */
#include "sessionmanager/connect/pingtable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kA = 1;
constexpr uint32_t kB = 2;
constexpr uint32_t kC = 3;
// The tick count wraps within every test.
constexpr uint32_t kStart = 0xFFFFFFFE;

ServerItem Literal(uint32_t dwIP, uint32_t dwValue = kPingUnknown, uint16_t wType = ADDR_TYPE_TCP) {
    return {.addr = {dwIP, 80, wType}, .dwPingValue = dwValue};
}

ServerItem Named(uint32_t dwIP, uint32_t dwValue = kPingUnknown) {
    ServerItem item = Literal(dwIP, dwValue);
    item.bFromHostName = true;
    return item;
}

// UDP at 900 ranks before KCP, and KCP before TCP, whatever the values. Within TCP an address from
// a host name has an advantage: its 40 equals a literal 30, and its 45 still beats a literal 38.
// The types 16 and 32 rank alike behind HTTP.
TEST(ServerOrderTest, GoesByPreferenceThenTypeThenValue) {
    ServerItem preferred = Literal(kA, kPingUnanswered, ADDR_TYPE_HTTP);
    preferred.bPreferred = true;
    // Best first. Those of one group are equal.
    const std::vector<ServerItems> groups = {
        {preferred},
        {Literal(kA, 900, ADDR_TYPE_UDP)},
        {Literal(kA, 800, ADDR_TYPE_KCP)},
        {Literal(kA, 29)},
        {Named(kA, 40), Literal(kB, 30)},
        {Named(kA, 45)},
        {Literal(kA, 38)},
        {Literal(kA, 0, ADDR_TYPE_HTTP)},
        {Literal(kA, 1, 16), Literal(kA, 1, 32)},
        {Literal(kA, 2, 16)},
    };
    for (size_t i = 0; i < groups.size(); ++i) {
        for (size_t j = 0; j < groups.size(); ++j) {
            // Comparing front with back, both ways round, covers both members of a pair. Where i
            // equals j neither may come first, which is the strict order that sorting needs.
            EXPECT_EQ(CompareServerItem(groups[i].front(), groups[j].back()), i < j) << i << j;
            EXPECT_EQ(CompareServerItem(groups[i].back(), groups[j].front()), i < j) << i << j;
        }
    }
}

class PingTableTest : public testing::Test {
protected:
    // The purge goes first, so that PreparePing cannot fill in an answer that has outlived the
    // cache.
    void Begin(ServerItems candidates, uint32_t dwAt = 0) {
        m_candidates = std::move(candidates);
        m_table.PurgeCache(kStart + dwAt);
        m_table.PreparePing(m_candidates, 0);
        m_table.PrepareUdpPing(m_candidates, kStart + dwAt);
    }

    // Saved as of kStart whatever the time of the selection, so the age of a cached answer counts
    // from there.
    void Answer(uint32_t dwIP, uint32_t dwValue) {
        m_table.SavePingBackResult(dwIP, dwValue, kStart);
    }

    // Zero means that the choice can be made. Records are expired first, so that an address silent
    // for too long counts as unanswered instead of holding things up.
    uint32_t LeftAt(uint32_t dwAt, bool bWaitAll = false) {
        m_table.ExpireRecords(kStart + dwAt);
        return m_table.GetBestValue(m_candidates, bWaitAll, kStart + dwAt);
    }

    std::vector<uint32_t> Values() const {
        std::vector<uint32_t> values;
        for (const ServerItem& item : m_candidates) {
            values.push_back(item.dwPingValue);
        }
        return values;
    }

    PingTable m_table;
    ServerItems m_candidates;
};

TEST_F(PingTableTest, DecidesOnceNoSilentAddressCanWin) {
    Begin({Literal(kA), Literal(kA, kPingUnknown, ADDR_TYPE_UDP), Literal(kB)});
    // Two candidates share kA, and an address is pinged once whatever its types.
    EXPECT_EQ(m_table.Records().size(), 2U);
    EXPECT_NE(LeftAt(1000), 0U);

    Answer(kA, 30);
    // A second answer changes nothing: the value stays 30.
    Answer(kA, 1);
    // After 29 ms kB could still tie or win, so 1 ms is left. After 30 it cannot do better than
    // kA.
    EXPECT_EQ(LeftAt(29), 1U);
    EXPECT_EQ(LeftAt(30), 0U);
    EXPECT_EQ(Values(), (std::vector<uint32_t>{30, 30, kPingUnknown}));

    EXPECT_NE(LeftAt(kPingUnanswered - 1, true), 0U);
    EXPECT_EQ(LeftAt(kPingUnanswered, true), 0U);
    EXPECT_EQ(Values(), (std::vector<uint32_t>{30, 30, kPingUnanswered}));

    // A new address gets as long as the cached one took.
    Begin({Literal(kA), Literal(kC)}, 5000);
    // kA has its 30 from the cache, so only kC is waited for, and only for 30 ms.
    EXPECT_FALSE(m_table.IsPinging(kA));
    EXPECT_EQ(LeftAt(5000), 30U);
}

TEST_F(PingTableTest, JudgesAddressesFromHostNamesAmongThemselves) {
    Begin({Literal(kA), Named(kB), Literal(kC)});
    Answer(kA, 5);
    // The 5 of a literal address does not settle the matter while the host name's address is
    // silent.
    EXPECT_NE(LeftAt(100), 0U);
    Answer(kB, 150);
    // kB has answered, and kC, silent for 100 ms, can no longer beat the 5 of kA.
    EXPECT_EQ(LeftAt(100), 0U);

    Begin({Literal(kB), Literal(kC)}, 200);
    // The cache remembers that kB came from a host name, though it is given as a literal now.
    EXPECT_TRUE(m_candidates[0].bFromHostName);
    EXPECT_FALSE(m_candidates[1].bFromHostName);
}

TEST_F(PingTableTest, CachesOnlyAnswersAndOnlyForAnHour) {
    Begin({Literal(kA), Literal(kB)});
    Answer(kA, 30);
    // kC is no candidate and has no record, so its answer is dropped and never cached.
    Answer(kC, 1);
    ASSERT_EQ(LeftAt(kPingUnanswered, true), 0U);

    // The cache goes by address alone, so kA is found again under another type.
    const ServerItems all = {Literal(kA, kPingUnknown, ADDR_TYPE_KCP), Literal(kB), Literal(kC)};
    Begin(all, PingTable::kCacheLifeMs - 1);
    EXPECT_EQ(Values(), (std::vector<uint32_t>{30, kPingUnknown, kPingUnknown}));
    Begin(all, PingTable::kCacheLifeMs);
    EXPECT_EQ(Values(), std::vector<uint32_t>(3, kPingUnknown));
}

TEST_F(PingTableTest, EverySelectionComesToAnEnd) {
    // A value that reads as "none yet".
    Begin({Literal(kA), Literal(kB)});
    // Such values are stored as unanswered; otherwise the address would look silent for good.
    Answer(kA, kPingUnknown);
    Answer(kB, 0xFFFFFFFF);
    EXPECT_EQ(LeftAt(0, true), 0U);
    EXPECT_EQ(Values(), std::vector<uint32_t>(2, kPingUnanswered));

    // A record that an earlier selection left serves the next.
    Begin({Literal(kA), Literal(kB)}, 100);
    Begin({Literal(kB, kPingUnknown, ADDR_TYPE_UDP), Literal(kC)}, 2000);
    // The record of kB dates from 100 and was opened by the selection before.
    Answer(kB, 7);
    Answer(kC, 8);
    EXPECT_EQ(LeftAt(2000, true), 0U);
    EXPECT_EQ(Values(), (std::vector<uint32_t>{7, 8}));

    // But it does not cut the time short that ICMP is given, nor does the cache stand in for that.
    m_candidates = {Literal(kA), Literal(kB)};
    m_table.PrepareIcmpPing(m_candidates, kStart + 2050);
    // The full time runs from 2050, so 1 ms is still left here.
    EXPECT_NE(LeftAt(2049 + kPingUnanswered), 0U);
    EXPECT_EQ(LeftAt(2050 + kPingUnanswered), 0U);
    EXPECT_EQ(Values(), std::vector<uint32_t>(2, kPingUnanswered));
}

}  // namespace
