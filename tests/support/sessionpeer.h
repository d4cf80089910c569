// The other end of a session, played by the test. The packets are built here, byte by byte and
// without the library's code, so that a fault in that code cannot cancel itself out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/scriptedpeer.h"

namespace test {
namespace wire {

// The number goes into the high half of the fifth header byte, so the order of the names fixes the
// format: kData is 0 and kHeartbeatAck is 9. A name put in between would renumber those after it.
// The skip masks use the same numbers as bit positions.
enum Type : uint8_t {
    kData,
    kConnectRequest,
    kConnectResponse,
    kBye,
    kReconnectRequest,
    kAck,
    kHeartbeat,
    kPing,
    kPingReply,
    kHeartbeatAck,
};

inline constexpr uint8_t kVersion = 3;
inline constexpr uint8_t kAccepted = 0;
inline constexpr uint8_t kRefused = 0xF;
inline constexpr uint16_t kNothingReceived = 0xFFFF;
// Two bytes of length, two of destination id, and one that holds type and version.
inline constexpr size_t kHeaderSize = 5;
// The header, a byte of security and result, the source id and the last sequence number: 5 + 1 + 2
// + 2.
inline constexpr size_t kResponseSize = 10;
// The length is spelled out because the first byte is zero; taken as a C string, the list would
// end up empty.
inline constexpr std::string_view kEverySecurityType{"\0\1\2\3", 4};

// Both values must be below 16, since a larger nLow would spill into the high half. Nibbles(2, 3)
// gives the byte 0x23.
inline std::string Nibbles(size_t nHigh, size_t nLow) {
    return {static_cast<char>(nHigh << 4 | nLow)};
}

// High byte first, whatever the byte order of the machine. Bits above the lowest 16 are dropped,
// which U32 relies on for its second half.
inline std::string U16(size_t nValue) {
    return {static_cast<char>(nValue >> 8), static_cast<char>(nValue)};
}

inline std::string U32(uint32_t dwValue) {
    return U16(dwValue >> 16) + U16(dwValue);
}

// The length counts the header too: Bye(0x1234) is 00 05 12 34 33, five bytes in all.
inline std::string Packet(uint8_t bType, uint16_t wDst, std::string_view body = {},
                          uint8_t bVersion = kVersion) {
    return U16(kHeaderSize + body.size()) + U16(wDst) + Nibbles(bType, bVersion) +
           std::string(body);
}

inline std::string Data(uint16_t wDst, std::string_view payload, uint8_t bVersion = kVersion) {
    return Packet(kData, wDst, payload, bVersion);
}

// The sequence number counts as body, so the payload starts at offset 7 instead of 5.
inline std::string SequencedData(uint16_t wDst, uint16_t wSeq, std::string_view payload,
                                 uint8_t bVersion = kVersion) {
    return Packet(kData, wDst, U16(wSeq) + std::string(payload), bVersion);
}

// The destination is 0, as the other side has no session id yet. The number of offered types
// shares a byte with the session type, so at most 15 can be offered. wSrc lands at offset 8, where
// SourceOf looks for it.
inline std::string ConnectRequest(uint16_t wAppID, uint16_t wSrc, uint8_t bSessionType = 0,
                                  std::string_view offered = kEverySecurityType,
                                  uint8_t bVersion = kVersion) {
    return Packet(
        kConnectRequest, 0,
        Nibbles(offered.size(), bSessionType) + U16(wAppID) + U16(wSrc) + std::string(offered),
        bVersion);
}

// Security is the high half of byte 5 and the result the low half, which IsAcceptance tests. With
// no application id in front, wSrc sits at offset 6.
inline std::string ConnectResponse(uint16_t wDst, uint16_t wSrc, uint8_t bResult = kAccepted,
                                   uint8_t bSecurity = 0, uint16_t wLastSeq = 0,
                                   uint8_t bVersion = kVersion) {
    return Packet(kConnectResponse, wDst, Nibbles(bSecurity, bResult) + U16(wSrc) + U16(wLastSeq),
                  bVersion);
}

// Unlike a first request it names the session at the other end. The source id is again at offset
// 8, followed by the last sequence number.
inline std::string ReconnectRequest(uint16_t wDst, uint16_t wAppID, uint16_t wSrc,
                                    uint16_t wLastSeq, uint8_t bSessionType = 0,
                                    uint8_t bSecurity = 0, uint8_t bVersion = kVersion) {
    return Packet(kReconnectRequest, wDst,
                  Nibbles(bSecurity, bSessionType) + U16(wAppID) + U16(wSrc) + U16(wLastSeq),
                  bVersion);
}

inline std::string Ack(uint16_t wDst, uint16_t wSeq, uint8_t bVersion = kVersion) {
    return Packet(kAck, wDst, Nibbles(0, 1) + U16(wSeq), bVersion);
}

inline std::string Bye(uint16_t wDst, uint8_t bVersion = kVersion) {
    return Packet(kBye, wDst, {}, bVersion);
}

inline std::string Heartbeat(uint16_t wDst, uint8_t bVersion = kVersion) {
    return Packet(kHeartbeat, wDst, {}, bVersion);
}

inline std::string HeartbeatAck(uint16_t wDst, uint8_t bVersion = kVersion) {
    return Packet(kHeartbeatAck, wDst, {}, bVersion);
}

inline std::string Ping(uint32_t dwAddress, uint32_t dwTick) {
    return Packet(kPing, 0, U32(dwAddress) + U32(dwTick));
}

inline std::string PingReply(uint32_t dwAddress, uint32_t dwTick) {
    return Packet(kPingReply, 0, U32(dwAddress) + U32(dwTick));
}

// The readers throw when the packet is too short.
inline uint8_t U8At(std::string_view packet, size_t nOffset) {
    // The cast keeps a byte above 0x7F from turning negative, which would spoil the shifts and
    // comparisons of the callers.
    return static_cast<uint8_t>(packet.at(nOffset));
}

inline uint16_t U16At(std::string_view packet, size_t nOffset) {
    return static_cast<uint16_t>(U8At(packet, nOffset) << 8 | U8At(packet, nOffset + 1));
}

// Nothing for less than a header.
inline std::optional<Type> TypeOf(std::string_view packet) {
    if (packet.size() < kHeaderSize) return std::nullopt;
    // A value from 10 to 15 has no name but is passed on as it is; it is still a valid shift in
    // ReadSkipping.
    return static_cast<Type>(U8At(packet, 4) >> 4);
}

// The sender's session id in a request or a response.
inline uint16_t SourceOf(std::string_view packet) {
    return U16At(packet, TypeOf(packet) == kConnectResponse ? 6 : 8);
}

inline bool IsAcceptance(std::string_view packet) {
    // The size is tested first, so that reading byte 5 cannot throw on a short packet.
    return packet.size() == kResponseSize && TypeOf(packet) == kConnectResponse &&
           (U8At(packet, 5) & 0xF) == kAccepted;
}

// Masks of the packet types that a read passes over.
inline constexpr uint32_t kSkipNothing = 0;
// Bits 6 and 9, which makes 0x240.
inline constexpr uint32_t kSkipHeartbeats = 1U << kHeartbeat | 1U << kHeartbeatAck;
inline constexpr uint32_t kSkipAcks = 1U << kAck;
inline constexpr uint32_t kSkipPings = 1U << kPing;

// The first packet from the source that the mask does not name; empty when none comes in time.
template <typename Source>
std::string ReadSkipping(uint32_t dwSkip, Source&& next) {
    // This ends the loop when a peer sends nothing but skipped packets. It is checked between
    // reads, so the last read may run past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string packet = next();
        const std::optional<Type> type = TypeOf(packet);
        // Whatever is too short to have a type, an empty read included, goes straight back, so the
        // caller learns of the end at once. With the mask 0x240, a heartbeat shifts bit 6 down to
        // 1 and is skipped; an ack finds 0 in bit 5 and is returned.
        if (!type || !(dwSkip >> *type & 1)) return packet;
    }
    return {};
}

}  // namespace wire

// The scripted side's session id, unless a test chooses another.
inline constexpr uint16_t kPeerID = 0x1234;

// One packet; empty, or cut short, when the connection ends or falls silent.
inline std::string ReadPacket(PeerConnection& connection, uint32_t dwSkip = wire::kSkipHeartbeats) {
    return wire::ReadSkipping(dwSkip, [&] {
        std::string packet = connection.Read(wire::kHeaderSize);
        // A stream has no packet borders, so the length in the header decides how much more to
        // read. A length of 5 or less means no body, and subtracting the header from a smaller one
        // would wrap round to a huge count.
        if (packet.size() == wire::kHeaderSize && wire::U16At(packet, 0) > wire::kHeaderSize) {
            packet += connection.Read(wire::U16At(packet, 0) - wire::kHeaderSize);
        }
        return packet;
    });
}

// One datagram; empty when none comes.
inline std::string ReadPacket(UdpPeer& peer, uint32_t dwSkip = wire::kSkipHeartbeats,
                              Endpoint* pSender = nullptr) {
    // No datagram becomes an empty string, which ReadSkipping returns without trying again.
    return wire::ReadSkipping(dwSkip, [&] { return peer.Read(pSender).value_or(""); });
}

// Each handshake gives the library's session id, or 0 when it fails.

inline uint16_t HandshakeAsClient(PeerConnection& connection, uint16_t wAppID,
                                  uint8_t bSessionType = 0, uint16_t wOwnID = kPeerID) {
    connection.Send(wire::ConnectRequest(wAppID, wOwnID, bSessionType));
    const std::string response = ReadPacket(connection);
    // Acceptance is checked first because SourceOf throws on an empty or short response.
    return wire::IsAcceptance(response) ? wire::SourceOf(response) : 0;
}

// Ends with the heartbeat that makes the server create the session.
inline uint16_t HandshakeAsClient(UdpPeer& peer, Endpoint server, uint16_t wAppID,
                                  uint8_t bSessionType = 1, uint16_t wOwnID = kPeerID) {
    peer.Send(wire::ConnectRequest(wAppID, wOwnID, bSessionType), server);
    const std::string response = ReadPacket(peer);
    if (!wire::IsAcceptance(response)) return 0;
    peer.Send(wire::Heartbeat(wire::SourceOf(response)), server);
    return wire::SourceOf(response);
}

inline uint16_t HandshakeAsServer(PeerConnection& connection, uint8_t bSecurity = 0,
                                  uint16_t wOwnID = kPeerID) {
    const std::string request = ReadPacket(connection);
    // An empty read has no type and so differs from kConnectRequest, which makes silence a failure
    // too.
    if (wire::TypeOf(request) != wire::kConnectRequest) return 0;
    const uint16_t wID = wire::SourceOf(request);
    connection.Send(wire::ConnectResponse(wID, wOwnID, wire::kAccepted, bSecurity));
    return wID;
}

// Answers the pings that come first.
inline uint16_t HandshakeAsServer(UdpPeer& peer, Endpoint* pClient, uint8_t bSecurity = 0,
                                  uint16_t wOwnID = kPeerID) {
    // The inner read passes over heartbeats, the outer one over pings once they are answered.
    // pClient must not be null, as the replies go to the address it holds.
    const std::string request = wire::ReadSkipping(wire::kSkipPings, [&] {
        std::string packet = ReadPacket(peer, wire::kSkipHeartbeats, pClient);
        if (wire::TypeOf(packet) == wire::kPing) {
            // The reply carries the body of the ping back unchanged.
            peer.Send(wire::Packet(wire::kPingReply, 0, packet.substr(wire::kHeaderSize)),
                      *pClient);
        }
        return packet;
    });
    if (wire::TypeOf(request) != wire::kConnectRequest) return 0;
    const uint16_t wID = wire::SourceOf(request);
    peer.Send(wire::ConnectResponse(wID, wOwnID, wire::kAccepted, bSecurity), *pClient);
    return wID;
}

}  // namespace test
