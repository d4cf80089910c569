#include "sessionmanager/packets.h"

#include <algorithm>

#include "baselib/byteorder.h"

namespace {

constexpr unsigned kNibbleBits = 4;
constexpr uint8_t kNibbleMask = 0xF;

// The only kind of acknowledgement: everything up to the number.
constexpr uint8_t kCumulativeAck = 1;

struct Nibbles {
    uint8_t bHigh;
    uint8_t bLow;
};

// Takes fields one after the other from bytes whose length has been checked.
class FieldReader {
public:
    FieldReader(ByteView bytes, size_t nStart) : m_rest(bytes.subspan(nStart)) {}

    template <typename T>
    T Take() {
        const T value = VIDIZAVO::LoadBigEndian<T>(m_rest);
        m_rest = m_rest.subspan(sizeof(T));
        return value;
    }

    Nibbles TakeNibbles() {
        const auto bByte = Take<uint8_t>();
        return {static_cast<uint8_t>(bByte >> kNibbleBits),
                static_cast<uint8_t>(bByte & kNibbleMask)};
    }

    ByteView Rest() const { return m_rest; }

private:
    ByteView m_rest;
};

// Writes the header of a packet that fills the bytes, then its fields one after the other.
class FieldWriter {
public:
    FieldWriter(std::span<uint8_t> packet, SessionPacketType type, Addressee to) : m_rest(packet) {
        Put(static_cast<uint16_t>(packet.size())).Put(to.wSessionID).PutNibbles(type, to.bVersion);
    }

    template <typename T>
    FieldWriter& Put(T value) {
        VIDIZAVO::StoreBigEndian(m_rest, 0, value);
        m_rest = m_rest.subspan(sizeof(T));
        return *this;
    }

    FieldWriter& PutNibbles(uint8_t bHigh, uint8_t bLow) {
        return Put(static_cast<uint8_t>(bHigh << kNibbleBits | (bLow & kNibbleMask)));
    }

    std::span<uint8_t> Rest() const { return m_rest; }

private:
    std::span<uint8_t> m_rest;
};

// The header, when the bytes are at least that many and of that type.
std::optional<SessionPacketHeader> HeaderOf(ByteView bytes, SessionPacketType type,
                                            size_t nMinSize) {
    const auto header = ParseHeader(bytes);
    return bytes.size() >= nMinSize && header->bPacketType == type ? header : std::nullopt;
}

std::optional<SessionPacketHeader> HeaderOfExactly(ByteView bytes, SessionPacketType type,
                                                   size_t nSize) {
    const auto header = HeaderOf(bytes, type, nSize);
    return header && bytes.size() == nSize && header->wPacketSize == nSize ? header : std::nullopt;
}

}  // namespace

std::optional<SessionPacketHeader> ParseHeader(ByteView bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    FieldReader fields(bytes, 0);
    const auto wPacketSize = fields.Take<uint16_t>();
    const auto wDstSessionID = fields.Take<uint16_t>();
    const auto [bPacketType, bVersion] = fields.TakeNibbles();
    return SessionPacketHeader{wPacketSize, wDstSessionID, bPacketType, bVersion};
}

std::optional<SessionConnectRequest> ParseConnectRequest(ByteView bytes) {
    const auto header = HeaderOf(bytes, kPacketConnectRequest, kConnectRequestMinSize);
    if (!header || header->wPacketSize != bytes.size()) return std::nullopt;
    FieldReader fields(bytes, kHeaderSize);
    const auto [bOffered, bSessionType] = fields.TakeNibbles();
    if (bytes.size() != kConnectRequestMinSize + bOffered) return std::nullopt;
    return SessionConnectRequest{.bVersion = header->bVersion,
                                 .bSessionType = bSessionType,
                                 .wDstAppID = fields.Take<uint16_t>(),
                                 .wSrcSessionID = fields.Take<uint16_t>(),
                                 .securityTypes = fields.Rest()};
}

std::optional<SessionConnectResponse> ParseConnectResponse(ByteView bytes) {
    const auto header = HeaderOfExactly(bytes, kPacketConnectResponse, kConnectResponseSize);
    if (!header) return std::nullopt;
    FieldReader fields(bytes, kHeaderSize);
    const auto [bSecurityType, bResult] = fields.TakeNibbles();
    return SessionConnectResponse{.wDstSessionID = header->wDstSessionID,
                                  .bVersion = header->bVersion,
                                  .bSecurityType = bSecurityType,
                                  .bResult = bResult,
                                  .wSrcSessionID = fields.Take<uint16_t>(),
                                  .wLastRecvSeq = fields.Take<uint16_t>()};
}

std::optional<SessionReconnectRequest> ParseReconnectRequest(ByteView bytes) {
    const auto header = HeaderOf(bytes, kPacketReconnectRequest, kReconnectRequestSize);
    if (!header) return std::nullopt;
    FieldReader fields(bytes, kHeaderSize);
    const auto [bSecurityType, bSessionType] = fields.TakeNibbles();
    return SessionReconnectRequest{.wDstSessionID = header->wDstSessionID,
                                   .bVersion = header->bVersion,
                                   .bSecurityType = bSecurityType,
                                   .bSessionType = bSessionType,
                                   .wDstAppID = fields.Take<uint16_t>(),
                                   .wSrcSessionID = fields.Take<uint16_t>(),
                                   .wLastRecvSeq = fields.Take<uint16_t>()};
}

std::optional<uint16_t> ParseAck(ByteView bytes) {
    if (!HeaderOfExactly(bytes, kPacketAck, kAckSize)) return std::nullopt;
    FieldReader fields(bytes, kHeaderSize);
    if (fields.TakeNibbles().bLow != kCumulativeAck) return std::nullopt;
    return fields.Take<uint16_t>();
}

std::optional<uint16_t> ParseDataSeq(ByteView bytes) {
    if (!HeaderOf(bytes, kPacketData, kSequencedHeaderSize)) return std::nullopt;
    return FieldReader(bytes, kHeaderSize).Take<uint16_t>();
}

std::optional<SessionPingPacket> ParsePing(ByteView bytes, SessionPacketType type) {
    if (!HeaderOfExactly(bytes, type, kPingSize)) return std::nullopt;
    FieldReader fields(bytes, kHeaderSize);
    return SessionPingPacket{fields.Take<uint32_t>(), fields.Take<uint32_t>()};
}

void WriteHeader(std::span<uint8_t> packet, SessionPacketType type, Addressee to) {
    [[maybe_unused]] const FieldWriter header(packet, type, to);
}

void WriteDataSeq(std::span<uint8_t> packet, uint16_t wSeq) {
    VIDIZAVO::StoreBigEndian(packet, kHeaderSize, wSeq);
}

std::vector<uint8_t> WriteConnectRequest(const SessionConnectRequest& request) {
    std::vector<uint8_t> packet(kConnectRequestMinSize + request.securityTypes.size());
    FieldWriter fields(packet, kPacketConnectRequest, {0, request.bVersion});
    fields.PutNibbles(static_cast<uint8_t>(request.securityTypes.size()), request.bSessionType)
        .Put(request.wDstAppID)
        .Put(request.wSrcSessionID);
    std::ranges::copy(request.securityTypes, fields.Rest().begin());
    return packet;
}

std::array<uint8_t, kConnectResponseSize> WriteConnectResponse(
    const SessionConnectResponse& response) {
    std::array<uint8_t, kConnectResponseSize> packet;
    FieldWriter(packet, kPacketConnectResponse, {response.wDstSessionID, response.bVersion})
        .PutNibbles(response.bSecurityType, response.bResult)
        .Put(response.wSrcSessionID)
        .Put(response.wLastRecvSeq);
    return packet;
}

std::array<uint8_t, kReconnectRequestSize> WriteReconnectRequest(
    const SessionReconnectRequest& request) {
    std::array<uint8_t, kReconnectRequestSize> packet;
    FieldWriter(packet, kPacketReconnectRequest, {request.wDstSessionID, request.bVersion})
        .PutNibbles(request.bSecurityType, request.bSessionType)
        .Put(request.wDstAppID)
        .Put(request.wSrcSessionID)
        .Put(request.wLastRecvSeq);
    return packet;
}

std::array<uint8_t, kAckSize> WriteAck(Addressee to, uint16_t wSeq) {
    std::array<uint8_t, kAckSize> packet;
    FieldWriter(packet, kPacketAck, to).PutNibbles(0, kCumulativeAck).Put(wSeq);
    return packet;
}

std::array<uint8_t, kPingSize> WritePing(const SessionPingPacket& ping, SessionPacketType type) {
    std::array<uint8_t, kPingSize> packet;
    FieldWriter(packet, type, {}).Put(ping.dwTargetIP).Put(ping.dwTick);
    return packet;
}
