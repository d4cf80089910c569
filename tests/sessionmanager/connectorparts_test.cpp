#include <gtest/gtest.h>

#include <vector>

#include "sessionmanager/connect/responsereader.h"
#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/connect/sessionreconnector.h"
#include "sessionmanager/manager/inboxthread.h"
#include "tests/support/framework.h"
#include "tests/support/hex.h"
#include "tests/support/wait.h"

namespace {

TEST(ResponseReaderTest, FindsTheResponseWhereverTheStreamIsCut) {
    // A heartbeat and ten bytes of data come before the response.
    const auto stream =
        test::FromHex("0005 0001 63  000a 0001 03 0000000000  000a 0001 23 00 0007 0009  abcdef");
    for (size_t nPiece = 1; nPiece <= stream.size(); ++nPiece) {
        SCOPED_TRACE(nPiece);
        ResponseReader reader;
        std::optional<SessionConnectResponse> response;
        ByteView unread = stream;
        while (!response && !unread.empty()) {
            const ByteView piece = unread.first(std::min(nPiece, unread.size()));
            unread = unread.subspan(piece.size());
            reader.Append(piece);
            response = reader.Next();
        }
        EXPECT_EQ(response.value_or(SessionConnectResponse{}).wLastRecvSeq, 9);
        EXPECT_EQ(test::ToHex(reader.Rest()) + test::ToHex(unread), "abcdef");
    }

    ResponseReader reader;
    reader.Append(test::FromHex("0000 0001 23  000a 0001 23 00 0007 0009"));
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.IsBroken());
}

TEST(ReconnectorTest, SplitsItsBudgetIntoAttempts) {
    const struct {
        uint32_t dwBudgetMs, dwTimeoutMs, dwResendMs;
    } cases[] = {
        {4000, 4000, 800}, {19999, 19999, 1000}, {25000, 12500, 1000}, {60000, 10000, 1000}};
    for (const auto& row : cases) {
        const auto timing = CSessionReconnector::TimingFor(row.dwBudgetMs);
        EXPECT_EQ(timing.dwTimeoutMs, row.dwTimeoutMs);
        EXPECT_EQ(timing.dwResendMs, row.dwResendMs);
    }
}

TEST(ServerSelectorTest, WithoutItsThreadGivesTheCandidatesUnpinged) {
    CServerSelector selector;
    EXPECT_FALSE(selector.Start());
    selector.SetPreferAddr(0x03030303);
    std::vector<SelectedServer> servers;
    ASSERT_TRUE(selector.GetServerList("TCP:1.1.1.1:1;UDP:2.2.2.2:2;TCP:3.3.3.3:3", &servers,
                                       ADDR_TYPE_TCP | ADDR_TYPE_UDP, true));
    ASSERT_EQ(servers.size(), 3U);
    EXPECT_EQ(servers[0].addr.wPort, 3);
    EXPECT_EQ(servers[1].addr.wPort, 2);
    EXPECT_EQ(servers[2].addr.wPort, 1);
}

TEST(InboxThreadTest, KeepsNoEventBeyondItsEnd) {
    struct Deaf : InboxThread {
        void Run() override { WaitForStop(INFINITE); }
    } thread;
    const test::Framework framework;
    const auto pNetwork = framework.Query<IWNetwork>(IID_IWNetwork);
    const auto forward = [&] {
        NetEventPtr event(pNetwork->AllocUdpEvent(), {pNetwork.Get()});
        thread.Forward(event);
        return event == nullptr;
    };

    EXPECT_FALSE(forward());
    ASSERT_TRUE(thread.StartThread());
    EXPECT_TRUE(test::WaitUntil(forward));
    // Not joined, so that its id still takes messages for a moment.
    thread.SignalStop();
    EXPECT_TRUE(test::WaitUntil([&] { return !forward(); }));
    thread.StopThread();
    EXPECT_FALSE(forward());
    EXPECT_TRUE(thread.TakeForwarded().empty());
}

}  // namespace
