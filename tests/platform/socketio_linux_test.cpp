#include <functional>

#include "platform/linux/testclock.h"
#include "tests/platform/sockethelpers.h"
#include "tests/support/sleepers.h"

namespace platform::testing {
namespace {

using test::FallsAsleep;
using test::SleepsIn;

// A thread that waits on the event finds nothing there, and sleeps.
void ExpectQuiet(const Selection& selection) {
    const test::Thread waiter([&] { return WaitForSingleObject(selection, INFINITE); });
    EXPECT_TRUE(FallsAsleep(waiter.Id(), SleepsIn::kEpoll));
    SetEvent(selection);
    waiter.Result();
    EXPECT_EQ(selection.Pending(), 0);
}

TEST(SocketIoLinux, NoThreadSpinsOnWhatHasBeenReported) {
    struct Case {
        const char* pszName;
        long nEvent;
        std::function<void(Connection&)> cause;
    };
    const Case cases[] = {
        {"unread", FD_READ, [](Connection& link) { Write(link.peer, "x"); }},
        {"closed", FD_CLOSE, [](Connection& link) { link.peer.Reset(); }},
        {"reset", FD_CLOSE, [](Connection& link) { CloseAbortively(std::move(link.peer)); }},
        {"shut down", FD_CLOSE, [](Connection& link) { Shutdown(link.sock.Get()); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.pszName);
        Connection link;
        const Selection selection(link.sock, kStreamEvents);
        selection.Await(FD_WRITE);
        each.cause(link);
        EXPECT_EQ(selection.Await(each.nEvent).nEvents, each.nEvent);
        ExpectQuiet(selection);
        Read(link.sock);
        ExpectQuiet(selection);
    }

    for (const SocketType type : {SocketType::kTcp, SocketType::kUdp, SocketType::kRawIcmp}) {
        const UniqueSocket unconnected = Open(type);
        const Selection selection(unconnected, FD_READ | FD_CLOSE);
        Shutdown(unconnected.Get());
        ExpectQuiet(selection);
    }
}

TEST(SocketIoLinux, WhoeverMeetsAResetFirstLeavesItAndTheDataForRecv) {
    for (const bool bSendFirst : {false, true}) {
        SCOPED_TRACE(bSendFirst);
        const Bound listener(SocketType::kTcp);
        const UniqueSocket sock = Open(SocketType::kTcp);
        const Selection selection(sock, kStreamEvents | FD_CONNECT);
        Connect(sock.Get(), listener.endpoint);
        UniqueSocket peer(Accept(listener.sock.Get(), nullptr));
        Write(peer, "last words");
        CloseAbortively(std::move(peer));
        if (bSendFirst) {
            EXPECT_TRUE(test::WaitUntil([&] { return Send(sock.Get(), Bytes("x")) < 0; }));
        }

        const NetworkEvents events = selection.Await(FD_CONNECT | FD_READ | FD_CLOSE);
        EXPECT_EQ(events.nConnectError, 0);
        EXPECT_EQ(events.nCloseError, WSAECONNRESET);
        EXPECT_EQ(Read(sock), "last words");
        EXPECT_EQ(Read(sock), Error(WSAECONNRESET));
    }
}

TEST(SocketIoLinux, ASenderHearsOfAResetThatFollowsTheClose) {
    Connection link;
    const Selection selection(link.sock, kStreamEvents);
    link.peer.Reset();
    selection.Await(FD_WRITE | FD_CLOSE);
    Fill(link.sock);
    selection.Await(FD_WRITE);
    EXPECT_TRUE(test::WaitUntil([&] {
        return Send(link.sock.Get(), Bytes("x")) < 0 && LastSocketError() == WSAECONNRESET;
    }));
}

TEST(SocketIoLinux, AConnectedDatagramSocketOutlivesIcmpErrors) {
    const UniqueSocket sock = Open(SocketType::kUdp);
    const Selection selection(sock, FD_READ | FD_CLOSE);
    ASSERT_TRUE(Connect(sock.Get(), kNobodyThere));
    Write(sock, "a");
    Write(sock, "b");
    EXPECT_EQ(Read(sock), Error(WSAEWOULDBLOCK));
    Write(sock, "c");
    ExpectQuiet(selection);
}

TEST(SocketIoLinux, WithoutDescriptorsOrRightsCallsFailAndRecover) {
    const Bound listener(SocketType::kTcp);
    const Selection selection(listener.sock, FD_ACCEPT);
    const UniqueSocket client = listener.Dial();
    selection.Await(FD_ACCEPT);
    std::array<int, 2> errors{};
    {
        const DescriptorShortage shortage(1);
        const UniqueSocket last(OpenSocket(SocketType::kUdp));
        if (last && OpenSocket(SocketType::kTcp) == kInvalidSocket) errors[0] = LastSocketError();
        if (Accept(listener.sock.Get(), nullptr) == kInvalidSocket) errors[1] = LastSocketError();
    }
    EXPECT_EQ(errors, (std::array{WSAEMFILE, WSAEMFILE}));
    ExpectQuiet(selection);
    EXPECT_TRUE(UniqueSocket(Accept(listener.sock.Get(), nullptr)));
    const UniqueSocket next = listener.Dial();
    selection.Await(FD_ACCEPT);

    {
        const RawSocketBan ban;
        EXPECT_EQ(OpenSocket(SocketType::kRawIcmp), kInvalidSocket);
        EXPECT_EQ(LastSocketError(), WSAEACCES);
    }
    Open(SocketType::kRawIcmp);
}

TEST(SocketIoLinux, TheTestClockEndsAWait) {
    constexpr uint32_t kHourMs = 3'600'000;
    const Connection link;
    const test::Thread waiter(
        [&] { return WaitReadable(link.sock.Get(), kHourMs) == Readiness::kTimedOut; });
    EXPECT_TRUE(FallsAsleep(waiter.Id(), SleepsIn::kEpoll));
    AdvanceClock(kHourMs);
    EXPECT_EQ(waiter.Result(), 1u);
}

}  // namespace
}  // namespace platform::testing
