#include "tests/system/outsiders.h"

#include <utility>

#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace test {
namespace {

// The other side may be gone at any moment, so nothing is awaited for long.
constexpr uint32_t kGiveUpMs = 100;
constexpr uint16_t kBurst = 20;
constexpr uint32_t kUnansweredEvery = 4;

std::string ReadSoon(auto& peer) {
    return peer.IsReadable(kGiveUpMs) ? ReadPacket(peer, wire::kSkipNothing) : std::string();
}

}  // namespace

Outsiders::Outsiders()
    : m_server([this] { ServeFlakily(); }),
      m_tcpClient([] { VisitOverTcp(); }),
      m_udpClient([] { VisitOverUdp(); }) {}

void Outsiders::ServeFlakily() {
    if (!m_flaky.IsReadable(kGiveUpMs)) return;
    PeerConnection connection = m_flaky.Accept();
    const std::string request = ReadSoon(connection);
    if (request.empty()) return;
    if (++m_dwServed % kUnansweredEvery == 0) {
        m_unanswered = std::move(connection);
        return;
    }
    connection.Send(wire::ConnectResponse(wire::SourceOf(request), kPeerID, wire::kAccepted,
                                          SESSION_SECURITY_NONE, wire::kNothingReceived));
    ReadSoon(connection);
    connection.Reset();
}

void Outsiders::VisitOverTcp() {
    PeerConnection::To(kSessionPort).Send(std::string(kRawPrefix) + " over TCP");
    std::string request = wire::ConnectRequest(kAppID, kPeerID);
    for (uint16_t wSeq = 0; wSeq < 3 * kBurst;) {
        PeerConnection connection = PeerConnection::To(kSessionPort);
        if (!connection || !connection.Send(request)) return;
        const std::string response = ReadSoon(connection);
        if (!wire::IsAcceptance(response)) return;
        const uint16_t wID = wire::SourceOf(response);
        for (uint16_t i = 0; i < kBurst; ++i, ++wSeq) {
            connection.Send(wire::SequencedData(wID, wSeq, FilledMessage(wSeq + 1)));
        }
        ReadSoon(connection);
        connection.Reset();
        request = wire::ReconnectRequest(wID, kAppID, kPeerID, wire::kNothingReceived);
    }
}

void Outsiders::VisitOverUdp() {
    constexpr Endpoint kServer{kLoopbackIP, kSessionPort};
    UdpPeer peer;
    peer.Send(std::string(kRawPrefix) + " over UDP", kServer);
    peer.Send(wire::ConnectRequest(kAppID, kPeerID, SESSION_TYPE_UNSEQUENCED), kServer);
    const std::string response = ReadSoon(peer);
    if (!wire::IsAcceptance(response)) return;
    for (uint16_t i = 0; i < kBurst; ++i) {
        peer.Send(wire::Data(wire::SourceOf(response), FilledMessage(i + 1)), kServer);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace test
