#include "tests/platform/sockethelpers.h"

namespace platform::testing {
namespace {

TEST(SocketEvents, ReadAndWriteComeOnceUntilTheyAreRearmed) {
    const Connection link;
    const Selection selection(link.sock, kStreamEvents);
    EXPECT_EQ(selection.Await(FD_WRITE).nEvents, FD_WRITE);
    Write(link.sock, "a send that succeeds re-arms nothing");
    EXPECT_EQ(selection.Pending(), 0);

    Write(link.peer, "ab");
    selection.Await(FD_READ);
    EXPECT_EQ(selection.Pending(), 0);
    EXPECT_EQ(Read(link.sock, 1), "a");
    selection.Await(FD_READ);
    EXPECT_EQ(Read(link.sock), "b");
    EXPECT_EQ(Read(link.sock), Error(WSAEWOULDBLOCK));
    EXPECT_EQ(selection.Pending(), 0);
    Write(link.peer, "c");
    selection.Await(FD_READ);

    ASSERT_TRUE(SetNonBlocking(link.peer.Get(), true));
    for (int nRound = 0; nRound < 2; ++nRound) {
        Fill(link.sock);
        EXPECT_TRUE(test::WaitUntil([&] {
            Read(link.peer, 1 << 20);
            return selection.Pending() == FD_WRITE;
        }));
    }
}

TEST(SocketEvents, AcceptIsRearmedAndTheNewSocketInheritsNoSelection) {
    const Bound listener(SocketType::kTcp);
    const Selection selection(listener.sock, FD_ACCEPT | FD_CLOSE);
    std::array clients = {listener.Dial(), listener.Dial()};
    std::vector<UniqueSocket> accepted;
    for (const UniqueSocket& client : clients) {
        EXPECT_EQ(selection.Await(FD_ACCEPT).nEvents, FD_ACCEPT);
        EXPECT_EQ(selection.Pending(), 0);
        Endpoint remote;
        accepted.emplace_back(Accept(listener.sock.Get(), &remote));
        EXPECT_EQ(remote, LocalEndpoint(client.Get()));
        EXPECT_EQ(Read(accepted.back()), Error(WSAEWOULDBLOCK));
    }
    EXPECT_EQ(Accept(listener.sock.Get(), nullptr), kInvalidSocket);
    EXPECT_EQ(LastSocketError(), WSAEWOULDBLOCK);

    clients[0].Reset();
    EXPECT_EQ(WaitReadable(accepted[0].Get(), kPatienceMs), Readiness::kReady);
    EXPECT_FALSE(test::IsSignalled(selection));
}

TEST(SocketEvents, ConnectIsReportedOnceWhetherSelectedBeforeOrAfter) {
    const Bound listener(SocketType::kTcp);
    for (const bool bSelectFirst : {false, true}) {
        for (const bool bRefused : {false, true}) {
            SCOPED_TRACE(::testing::Message() << bSelectFirst << bRefused);
            const UniqueSocket sock = Open(SocketType::kTcp);
            std::optional<Selection> selection;
            ASSERT_TRUE(SetNonBlocking(sock.Get(), true));
            if (bSelectFirst) {
                EXPECT_EQ(selection.emplace(sock, kStreamEvents | FD_CONNECT).Pending(), 0);
            }
            EXPECT_FALSE(Connect(sock.Get(), bRefused ? kNobodyThere : listener.endpoint));
            EXPECT_EQ(LastSocketError(), WSAEWOULDBLOCK);
            if (!selection) selection.emplace(sock, kStreamEvents | FD_CONNECT);

            const long nExpected = bRefused ? FD_CONNECT : FD_CONNECT | FD_WRITE;
            const NetworkEvents events = selection->Await(nExpected);
            EXPECT_EQ(events.nEvents, nExpected);
            EXPECT_EQ(events.nConnectError, bRefused ? WSAECONNREFUSED : 0);
            EXPECT_EQ(selection->Pending(), 0);
        }
    }
}

TEST(SocketEvents, CloseComesOnceAndLeavesTheDataToBeRead) {
    Connection link;
    const Selection selection(link.sock, FD_READ | FD_CLOSE);
    Write(link.peer, "ab");
    link.peer.Reset();
    long nSeen = 0;
    for (const char* pszByte : {"a", "b"}) {
        const long nEvents = selection.Await(FD_READ).nEvents;
        EXPECT_EQ(nEvents & nSeen & FD_CLOSE, 0);
        nSeen |= nEvents;
        EXPECT_EQ(Read(link.sock, 1), pszByte);
    }
    if (!(nSeen & FD_CLOSE)) {
        EXPECT_EQ(selection.Await(FD_CLOSE).nCloseError, 0);
    }
    EXPECT_EQ(Read(link.sock), "");
    EXPECT_EQ(selection.Pending(), 0);
}

TEST(SocketEvents, AResetEndsBothDirectionsWithoutASignal) {
    Connection link;
    const Selection selection(link.sock, FD_READ | FD_CLOSE);
    CloseAbortively(std::move(link.peer));
    // Wine shows a reader an orderly close. Either way the event and the receives must agree.
    const bool bOrderly = selection.Await(FD_CLOSE).nCloseError == 0;
    for (int nRound = 0; nRound < 2; ++nRound) {
        EXPECT_EQ(Read(link.sock), bOrderly ? "" : Error(WSAECONNRESET));
        EXPECT_EQ(Send(link.sock.Get(), Bytes("x")), -1);
        EXPECT_EQ(LastSocketError(), WSAECONNRESET);
    }
}

TEST(SocketEvents, AnotherThreadSelectsDeselectsAndClosesDuringAWait) {
    const test::Handle event = test::ManualEvent();
    const auto wait = [&] { return WaitForSingleObject(event, kPatienceMs); };
    // Each round's socket is likely to get the number of the one before.
    for (int nRound = 0; nRound < 30; ++nRound) {
        Connection link;
        {
            const test::Thread waiter(wait);
            Write(link.peer, "x");
            ASSERT_TRUE(EventSelect(link.sock.Get(), event, FD_READ));
            ASSERT_EQ(waiter.Result(), WAIT_OBJECT_0);
        }
        EXPECT_EQ(EnumNetworkEvents(link.sock.Get(), event).value_or(NetworkEvents{}).nEvents,
                  FD_READ);
        EXPECT_EQ(Read(link.sock), "x");

        const test::Thread waiter(wait);
        if (nRound % 2 == 0) {
            EXPECT_TRUE(EventSelect(link.sock.Get(), nullptr, 0));
            Write(link.peer, "y");
            EXPECT_EQ(WaitReadable(link.sock.Get(), kPatienceMs), Readiness::kReady);
        } else {
            link.sock.Reset();
            EXPECT_EQ(Read(link.peer), "");
        }
        EXPECT_FALSE(test::IsSignalled(event));
        SetEvent(event);
        EXPECT_EQ(waiter.Result(), WAIT_OBJECT_0);
        ResetEvent(event);
    }
}

TEST(SocketEvents, AStreamDrivenByEventsAloneArrivesWhole) {
    std::string sent(4 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i % 251);
    }
    Connection link;
    SetSocketOption(link.peer.Get(), SocketOption::kSendBuffer, 1 << 16);
    const test::Thread sender([&] {
        const Selection selection(link.peer, FD_WRITE);
        for (auto rest = Bytes(sent); !rest.empty() && selection.Await(FD_WRITE).nEvents != 0;) {
            rest = rest.subspan(std::max(Send(link.peer.Get(), rest), 0));
        }
        link.peer.Reset();
        return 0;
    });
    const Selection selection(link.sock, FD_READ);
    std::string received;
    std::array<uint8_t, 8192> buffer;
    while (received.size() < sent.size() && selection.Await(FD_READ).nEvents != 0) {
        const int nRead = std::max(Recv(link.sock.Get(), buffer), 0);
        received.append(buffer.data(), buffer.data() + nRead);
    }
    EXPECT_TRUE(received == sent) << received.size();
}

}  // namespace
}  // namespace platform::testing
