#include "tests/platform/sockethelpers.h"

namespace platform::testing {
namespace {

// The error of taking the port, and for TCP of listening on it.
int ErrorOfTaking(SocketType type, Endpoint endpoint) {
    const UniqueSocket sock = Open(type);
    const bool bTaken =
        Bind(sock.Get(), endpoint) && (type != SocketType::kTcp || Listen(sock.Get()));
    return bTaken ? 0 : LastSocketError();
}

TEST(SocketIo, APortCanBeTakenAgainAtOnceButNotWhileItIsInUse) {
    const Bound udp(SocketType::kUdp);
    EXPECT_EQ(ErrorOfTaking(SocketType::kUdp, udp.endpoint), WSAEADDRINUSE);

    Connection link;
    EXPECT_EQ(ErrorOfTaking(SocketType::kTcp, link.listener.endpoint), WSAEADDRINUSE);
    // The end that closes first is the one that lingers.
    link.sock.Reset();
    EXPECT_EQ(Read(link.peer), "");
    link.peer.Reset();
    link.listener.sock.Reset();
    EXPECT_EQ(ErrorOfTaking(SocketType::kTcp, link.listener.endpoint), 0);
}

// A failure path tears its socket down before it returns the error that it met.
TEST(SocketIo, ATeardownKeepsTheCallersLastError) {
    for (const SocketType type : {SocketType::kUdp, SocketType::kTcp}) {
        UniqueSocket sock = Open(type);
        SetLastError(WSAEADDRINUSE);
        Shutdown(sock.Get());
        EXPECT_EQ(LastSocketError(), WSAEADDRINUSE) << "shutdown";
        // Again, since the report of a failure may change it.
        SetLastError(WSAEADDRINUSE);
        sock.Reset();
        EXPECT_EQ(LastSocketError(), WSAEADDRINUSE) << "close";
    }
}

TEST(SocketIo, WaitsAndBlockingCallsEndWithTheirResultOrTheirTime) {
    const Bound listener(SocketType::kTcp);
    const auto start = [](Endpoint remote) {
        UniqueSocket sock = Open(SocketType::kTcp);
        EXPECT_TRUE(SetNonBlocking(sock.Get(), true));
        Connect(sock.Get(), remote);
        return sock;
    };
    EXPECT_EQ(WaitConnected(start(kNobodyThere).Get(), kPatienceMs), Readiness::kFailed);
    EXPECT_EQ(LastSocketError(), WSAECONNREFUSED);
    EXPECT_FALSE(Connect(Open(SocketType::kTcp).Get(), kNobodyThere));
    EXPECT_EQ(LastSocketError(), WSAECONNREFUSED);

    const UniqueSocket sock = start(listener.endpoint);
    ASSERT_EQ(WaitConnected(sock.Get(), kPatienceMs), Readiness::kReady);
    const UniqueSocket peer(Accept(listener.sock.Get(), nullptr));
    EXPECT_EQ(WaitReadable(sock.Get(), 10), Readiness::kTimedOut);
    Write(peer, "x");
    EXPECT_EQ(WaitReadable(sock.Get(), kPatienceMs), Readiness::kReady);
    EXPECT_EQ(WaitReadable(sock.Get(), 0), Readiness::kReady);
    EXPECT_EQ(Read(sock), "x");

    ASSERT_TRUE(SetNonBlocking(sock.Get(), false));
    ASSERT_TRUE(SetSocketOption(sock.Get(), SocketOption::kReceiveTimeoutMs, 10));
    EXPECT_EQ(Read(sock), Error(WSAETIMEDOUT));
    ASSERT_TRUE(SetSocketOption(sock.Get(), SocketOption::kSendTimeoutMs, 10));
    const std::vector<uint8_t> block(1 << 20);
    EXPECT_TRUE(test::WaitUntil([&] { return Send(sock.Get(), block) < 0; }));
    EXPECT_EQ(LastSocketError(), WSAETIMEDOUT);

    Shutdown(peer.Get());
    EXPECT_EQ(Send(peer.Get(), Bytes("x")), -1);
    EXPECT_EQ(LastSocketError(), WSAESHUTDOWN);
}

TEST(SocketIo, ACutDatagramOrAnIcmpErrorCostsNoOtherDatagram) {
    const Bound receiver(SocketType::kUdp);
    const Bound sender(SocketType::kUdp);
    const Selection selection(receiver.sock, FD_READ | FD_CLOSE);
    EXPECT_EQ(SendTo(receiver.sock.Get(), Bytes("lost"), kNobodyThere), 4);
    for (const std::string_view text : {"12345", "", "1234"}) {
        EXPECT_EQ(SendTo(sender.sock.Get(), Bytes(text), receiver.endpoint), std::ssize(text));
    }
    for (const int nExpected : {-1, 0, 4}) {
        EXPECT_EQ(selection.Await(FD_READ).nEvents, FD_READ);
        std::array<uint8_t, 4> buffer;
        Endpoint remote;
        EXPECT_EQ(RecvFrom(receiver.sock.Get(), buffer, &remote), nExpected);
        EXPECT_TRUE(nExpected < 0 ? LastSocketError() == WSAEMSGSIZE : remote == sender.endpoint);
    }
    EXPECT_EQ(Read(receiver.sock), Error(WSAEWOULDBLOCK));
}

TEST(SocketIo, ARawSocketHearsTheReplyToItsEcho) {
    constexpr std::array<uint8_t, 8> kEchoRequest = {8, 0, 0xF7, 0xFF};
    constexpr int kIpHeaderSize = 20;
    const UniqueSocket sock = Open(SocketType::kRawIcmp);
    const Selection selection(sock, FD_READ | FD_CLOSE);
    ASSERT_EQ(SendTo(sock.Get(), kEchoRequest, {kLoopback, 0}), std::ssize(kEchoRequest));
    std::array<uint8_t, 64> packet;
    Endpoint remote;
    // On loopback it hears the request too.
    do {
        selection.Await(FD_READ);
        ASSERT_EQ(RecvFrom(sock.Get(), packet, &remote), kIpHeaderSize + std::ssize(kEchoRequest));
    } while (packet[kIpHeaderSize] != 0);
    EXPECT_EQ(remote.dwIP, kLoopback);
}

TEST(SocketIo, OptionsReadBackAsTheyWereSet) {
    using enum SocketOption;
    const std::pair<SocketOption, uint32_t> cases[] = {
        {kNoDelay, 1},          {kBroadcast, 1},          {kMulticastTtl, 64},
        {kMulticastLoop, 0},    {kSendBuffer, 70000},     {kReceiveBuffer, 80000},
        {kSendTimeoutMs, 1500}, {kReceiveTimeoutMs, 2500}};
    for (const auto& [option, dwValue] : cases) {
        SCOPED_TRACE(static_cast<int>(option));
        const UniqueSocket sock = Open(option == kNoDelay ? SocketType::kTcp : SocketType::kUdp);
        EXPECT_NE(GetSocketOption(sock.Get(), option), dwValue);
        EXPECT_TRUE(SetSocketOption(sock.Get(), option, dwValue));
        EXPECT_EQ(GetSocketOption(sock.Get(), option), dwValue);
    }
    EXPECT_FALSE(GetSocketOption(kInvalidSocket, kBroadcast));
    EXPECT_EQ(LastSocketError(), WSAENOTSOCK);

    constexpr auto kGroup = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{239, 1, 2, 3});
    const Bound member(SocketType::kUdp);
    EXPECT_TRUE(JoinGroup(member.sock.Get(), kGroup, kLoopback));
    EXPECT_TRUE(LeaveGroup(member.sock.Get(), kGroup, kLoopback));
    EXPECT_FALSE(LeaveGroup(member.sock.Get(), kGroup, kLoopback));
}

}  // namespace
}  // namespace platform::testing
