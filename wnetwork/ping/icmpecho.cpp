#include "wnetwork/ping/icmpecho.h"

#include <algorithm>

#include "baselib/byteorder.h"

namespace WNET_NETWORK {
namespace {

using VIDIZAVO::LoadLittleEndian;
using VIDIZAVO::StoreLittleEndian;

constexpr uint8_t kHeaderWordsMask = 0x0F;
constexpr size_t kHeaderWordSize = 4;

constexpr uint8_t kTypeEchoReply = 0;
constexpr uint8_t kTypeEchoRequest = 8;
constexpr uint8_t kFiller = 'E';

constexpr size_t kTypeOffset = 0;
constexpr size_t kChecksumOffset = 2;
constexpr size_t kIdentifierOffset = 4;
constexpr size_t kSequenceOffset = 6;
constexpr size_t kTimeStampOffset = 8;
constexpr size_t kFillerOffset = 12;

}  // namespace

uint16_t InternetChecksum(std::span<const uint8_t> data) {
    constexpr int kWordBits = 16;
    uint32_t dwSum = 0;
    for (; data.size() >= sizeof(uint16_t); data = data.subspan(sizeof(uint16_t))) {
        dwSum += LoadLittleEndian<uint16_t>(data);
    }
    if (!data.empty()) dwSum += data.front();
    dwSum = (dwSum >> kWordBits) + (dwSum & UINT16_MAX);
    dwSum += dwSum >> kWordBits;
    return static_cast<uint16_t>(~dwSum);
}

EchoRequest MakeEchoRequest(uint16_t wIdentifier, uint16_t wSequence, uint32_t dwTimeStamp) {
    EchoRequest request{};
    request[kTypeOffset] = kTypeEchoRequest;
    StoreLittleEndian(request, kIdentifierOffset, wIdentifier);
    StoreLittleEndian(request, kSequenceOffset, wSequence);
    StoreLittleEndian(request, kTimeStampOffset, dwTimeStamp);
    std::fill(request.begin() + kFillerOffset, request.end(), kFiller);
    StoreLittleEndian(request, kChecksumOffset, InternetChecksum(request));
    return request;
}

std::optional<uint32_t> ParseEchoReply(std::span<const uint8_t> packet, uint16_t wIdentifier) {
    if (packet.empty()) return std::nullopt;
    const size_t nHeaderSize = (packet.front() & kHeaderWordsMask) * kHeaderWordSize;
    if (packet.size() < nHeaderSize + kFillerOffset) return std::nullopt;
    const auto message = packet.subspan(nHeaderSize);
    if (message[kTypeOffset] != kTypeEchoReply) return std::nullopt;
    if (LoadLittleEndian<uint16_t>(message, kIdentifierOffset) != wIdentifier) return std::nullopt;
    return LoadLittleEndian<uint32_t>(message, kTimeStampOffset);
}

}  // namespace WNET_NETWORK
