// The session protocol's packets: plain functions between bytes and records. Every field on the
// wire is big-endian. A parser gives nothing for bytes of another type or length than its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using ByteView = std::span<const uint8_t>;

inline constexpr uint8_t kProtocolVersion = 3;

inline constexpr size_t kHeaderSize = 5;
inline constexpr size_t kSequencedHeaderSize = 7;
inline constexpr size_t kConnectRequestMinSize = 10;
inline constexpr size_t kConnectResponseSize = 10;
inline constexpr size_t kReconnectRequestSize = 12;
inline constexpr size_t kAckSize = 8;
inline constexpr size_t kPingSize = 13;
inline constexpr size_t kMaxSequencedPacketSize = 0xFFFF;
inline constexpr size_t kMaxUnsequencedPacketSize = 1440;

// Four bits, so a header may hold a number beyond these.
enum SessionPacketType : uint8_t {
    kPacketData = 0,
    kPacketConnectRequest = 1,
    kPacketConnectResponse = 2,
    kPacketBye = 3,
    kPacketReconnectRequest = 4,
    kPacketAck = 5,
    kPacketHeartbeat = 6,
    kPacketPing = 7,
    kPacketPingReply = 8,
    kPacketHeartbeatAck = 9,
};

inline constexpr uint8_t kResultAccepted = 0;
inline constexpr uint8_t kResultRefused = 0xF;

struct SessionPacketHeader {
    uint16_t wPacketSize = 0;  // with the header
    uint16_t wDstSessionID = 0;
    uint8_t bPacketType = 0;
    uint8_t bVersion = 0;
};

// The session that a packet is for.
struct Addressee {
    uint16_t wSessionID = 0;
    uint8_t bVersion = kProtocolVersion;
};

struct SessionConnectRequest {
    uint8_t bVersion = kProtocolVersion;
    uint8_t bSessionType = 0;
    uint16_t wDstAppID = 0;
    uint16_t wSrcSessionID = 0;
    ByteView securityTypes;  // inside the parsed bytes
};

// Answers a reconnect request too.
struct SessionConnectResponse {
    uint16_t wDstSessionID = 0;
    uint8_t bVersion = kProtocolVersion;
    uint8_t bSecurityType = 0;
    uint8_t bResult = kResultRefused;
    uint16_t wSrcSessionID = 0;
    uint16_t wLastRecvSeq = 0;
};

struct SessionReconnectRequest {
    uint16_t wDstSessionID = 0;
    uint8_t bVersion = kProtocolVersion;
    uint8_t bSecurityType = 0;
    uint8_t bSessionType = 0;
    uint16_t wDstAppID = 0;
    uint16_t wSrcSessionID = 0;
    uint16_t wLastRecvSeq = 0;
};

// A reply repeats both words.
struct SessionPingPacket {
    uint32_t dwTargetIP = 0;
    uint32_t dwTick = 0;
};

// The header that the bytes begin with, whatever it says. Nothing below kHeaderSize.
std::optional<SessionPacketHeader> ParseHeader(ByteView bytes);

// The bytes' length, the size field and the count of offered types must agree.
std::optional<SessionConnectRequest> ParseConnectRequest(ByteView bytes);
std::optional<SessionConnectResponse> ParseConnectResponse(ByteView bytes);
// More bytes may follow the request.
std::optional<SessionReconnectRequest> ParseReconnectRequest(ByteView bytes);
// The acknowledged number.
std::optional<uint16_t> ParseAck(ByteView bytes);
// The number of a sequenced data packet.
std::optional<uint16_t> ParseDataSeq(ByteView bytes);
// Of kPacketPing or kPacketPingReply.
std::optional<SessionPingPacket> ParsePing(ByteView bytes, SessionPacketType type);

// The header of a packet that is as long as the bytes.
void WriteHeader(std::span<uint8_t> packet, SessionPacketType type, Addressee to);
void WriteDataSeq(std::span<uint8_t> packet, uint16_t wSeq);

std::vector<uint8_t> WriteConnectRequest(const SessionConnectRequest& request);
std::array<uint8_t, kConnectResponseSize> WriteConnectResponse(
    const SessionConnectResponse& response);
std::array<uint8_t, kReconnectRequestSize> WriteReconnectRequest(
    const SessionReconnectRequest& request);
std::array<uint8_t, kAckSize> WriteAck(Addressee to, uint16_t wSeq);
std::array<uint8_t, kPingSize> WritePing(const SessionPingPacket& ping, SessionPacketType type);
