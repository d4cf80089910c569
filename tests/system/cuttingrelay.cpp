#include "tests/system/cuttingrelay.h"

#include <chrono>
#include <string>
#include <utility>

#include "tests/support/sessionpeer.h"

namespace test {
namespace {

constexpr uint32_t kPollMs = 20;
constexpr size_t kReadSize = 0x10000;
constexpr size_t kSequencedHeaderSize = wire::kHeaderSize + sizeof(uint16_t);
constexpr std::chrono::milliseconds kOneWayTime(30);

// Empty while the first packet is incomplete.
std::string_view FirstPacket(std::string_view bytes) {
    if (bytes.size() < wire::kHeaderSize || bytes.size() < wire::U16At(bytes, 0)) return {};
    return bytes.substr(0, wire::U16At(bytes, 0));
}

}  // namespace

struct CuttingRelay::Connection {
    PeerConnection client;
    PeerConnection server;
    const Cut* pCut = nullptr;
    std::atomic<bool> bCut = false;
    std::atomic<bool> bEnded = false;
};

CuttingRelay::CuttingRelay(uint16_t wServerPort, std::vector<Cut> cuts)
    : m_wServerPort(wServerPort), m_cuts(std::move(cuts)), m_thread([this] { Serve(); }) {}

CuttingRelay::~CuttingRelay() {
    m_bStop = true;
    m_thread.join();
}

void CuttingRelay::Serve() {
    PeerConnection halfOpen;
    while (!m_bStop) {
        if (!m_listener.IsReadable(kPollMs)) continue;
        Connection connection{m_listener.Accept(), PeerConnection::To(m_wServerPort),
                              IsDone() ? nullptr : &m_cuts[m_nCutsMade]};
        if (!connection.client || !connection.server) continue;
        platform::SetSocketOption(connection.client.Get(), platform::SocketOption::kNoDelay, 1);

        std::thread back([&] { Carry(connection, connection.server, connection.client); });
        Carry(connection, connection.client, connection.server);
        back.join();

        connection.client.Reset();
        if (connection.bCut && connection.pCut->bHalfOpen) {
            halfOpen = std::move(connection.server);
        } else {
            connection.server.Reset();
        }
        if (connection.bCut) ++m_nCutsMade;
    }
}

void CuttingRelay::Carry(Connection& connection, PeerConnection& from, PeerConnection& to) {
    std::string piece(kReadSize, '\0');
    std::string bytes;
    while (!m_bStop && !connection.bEnded) {
        if (!from.IsReadable(kPollMs)) continue;
        const int nRead = platform::Recv(from.Get(), AsBuffer(piece));
        if (nRead <= 0) break;
        bytes.append(piece, 0, nRead);
        if (!Forward(connection, bytes, to)) break;
    }
    connection.bEnded = true;
}

// Takes the whole packets from the bytes. False when the connection is to end.
bool CuttingRelay::Forward(Connection& connection, std::string& bytes, PeerConnection& to) {
    const std::string_view all = bytes;
    size_t nPassed = 0;
    for (std::string_view packet; !(packet = FirstPacket(all.substr(nPassed))).empty();) {
        const auto place = PlaceOfCut(connection.pCut, packet);
        if (place && !connection.bCut.exchange(true)) {
            to.Send(all.substr(0, nPassed + *place));
            if (connection.pCut->kind == Cut::Kind::kOneWay) {
                std::this_thread::sleep_for(kOneWayTime);
            }
            return false;
        }
        nPassed += packet.size();
    }
    const bool bSent = to.Send(all.substr(0, nPassed));
    bytes.erase(0, nPassed);
    return bSent;
}

// Counts the packet, and tells how many of its bytes pass if the cut falls in it.
std::optional<size_t> CuttingRelay::PlaceOfCut(const Cut* pCut, std::string_view packet) {
    if (!pCut) return std::nullopt;
    const auto type = wire::TypeOf(packet);
    if (type == wire::kConnectRequest || type == wire::kReconnectRequest ||
        type == wire::kConnectResponse) {
        const bool bHit =
            (pCut->kind == Cut::Kind::kInRequest && type == wire::kReconnectRequest) ||
            (pCut->kind == Cut::Kind::kInResponse && type == wire::kConnectResponse);
        // All of it may pass, too: the exchange is still not complete then.
        return bHit ? std::optional(pCut->dwByte % (packet.size() + 1)) : std::nullopt;
    }
    if (m_nPackets++ < pCut->nAfterPackets) return std::nullopt;
    if (pCut->kind != Cut::Kind::kInHeader) return pCut->dwByte % packet.size();
    return 1 + pCut->dwByte % (std::min(packet.size(), kSequencedHeaderSize) - 1);
}

}  // namespace test
