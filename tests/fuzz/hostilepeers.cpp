// Peers that send what they like to a server's listens. The input is a list of steps: a letter, a
// byte of argument and, for two of them, a length byte and so many bytes.
//   d  bytes from that peer, of four; over TCP, on a new connection unless it has one
//   s  a message that the application sends on that session
//   x  that peer's connection ends
//   b  its socket becomes full, or has room again
// The driver knows the others.
#include <array>

#include "tests/fuzz/managerdriver.h"
#include "tests/fuzz/targets.h"

namespace fuzz {
namespace {

constexpr size_t kPeerCount = 4;

void RunPeers(Input input, bool bTcp) {
    Bytes lastMessage;  // The copying has the address sanitizer look at every byte.
    SessionManagerDriver driver(
        input.Rest(), [&](ByteView data) { lastMessage.assign(data.begin(), data.end()); });
    FakeNetwork& network = driver.Network();
    std::array<uint32_t, kPeerCount> socks{};

    while (!input.IsEmpty()) {
        const uint8_t bStep = input.TakeByte();
        const uint8_t bArgument = input.TakeByte();
        const uint16_t wPeer = bArgument % kPeerCount;
        uint32_t& dwSock = socks[wPeer];
        const ByteView data = input.Take(bStep == 'd' || bStep == 's' ? input.TakeByte() : 0);

        if (bStep == 'd' && !bTcp) {
            // Two listens, with two peers each.
            driver.DeliverUdp(1 + wPeer / 2, wPeer, data);
        } else if (bStep == 'd' && !data.empty()) {
            if (!network.IsOpen(dwSock)) dwSock = network.AcceptSock();
            driver.DeliverTcp(WNET_EVENT_TCP_DATA, dwSock, data);
        } else if (bStep == 's') {
            driver.Send(bArgument, data);
        } else if (bStep == 'x') {
            driver.DeliverTcp(WNET_EVENT_TCP_CLOSED, std::exchange(dwSock, 0));
        } else if (bStep == 'b' && dwSock != 0) {
            driver.SetFull(dwSock, !network.Sock(dwSock).bFull);
        } else {
            driver.Step(bStep, bArgument);
        }
    }
    driver.CatchUp();
}

}  // namespace

void TcpSessions(Input input) {
    RunPeers(input, /*bTcp=*/true);
}

void UdpSessions(Input input) {
    RunPeers(input, /*bTcp=*/false);
}

}  // namespace fuzz
