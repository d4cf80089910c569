#include "wnetwork/proxy/socksmessages.h"

#include <algorithm>

#include "baselib/byteorder.h"
#include "wnetwork/proxy/socks5address.h"
#include "wnetwork/udp/udprelay.h"

namespace WNET_NETWORK {
namespace {

// Every reply has its verdict in the second byte.
constexpr size_t kCodeOffset = 1;

constexpr uint8_t kSocks4Version = 4;
constexpr uint8_t kSocks4Connect = 1;
constexpr uint8_t kSocks4Granted = 90;
constexpr size_t kSocks4PortOffset = 2;
constexpr size_t kSocks4AddressOffset = 4;
constexpr size_t kSocks4RequestSize = 9;  // The last byte ends the empty user id.

constexpr uint8_t kSocks5Version = 5;
constexpr uint8_t kLoginVersion = 1;
constexpr uint8_t kSocks5Success = 0;

std::optional<size_t> AddressSize(Socks5AddressType type, uint8_t nFirstByte) {
    constexpr size_t kIPv6Size = 16;
    switch (type) {
        case Socks5AddressType::kIPv4:
            return sizeof(uint32_t);
        case Socks5AddressType::kName:
            return sizeof(nFirstByte) + nFirstByte;
        case Socks5AddressType::kIPv6:
            return kIPv6Size;
    }
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> Socks4Request(Endpoint destination) {
    std::vector<uint8_t> request(kSocks4RequestSize);
    request[0] = kSocks4Version;
    request[1] = kSocks4Connect;
    VIDIZAVO::StoreBigEndian(request, kSocks4PortOffset, destination.wPort);
    VIDIZAVO::StoreIP(request, kSocks4AddressOffset, destination.dwIP);
    return request;
}

bool IsSocks4Grant(std::span<const uint8_t> reply) {
    return reply.size() == kSocks4ReplySize && reply[kCodeOffset] == kSocks4Granted;
}

std::vector<uint8_t> Socks5Greeting() {
    constexpr uint8_t kMethodCount = 2;
    return {kSocks5Version, kMethodCount, static_cast<uint8_t>(Socks5Method::kNone),
            static_cast<uint8_t>(Socks5Method::kPassword)};
}

Socks5Method Socks5MethodOf(std::span<const uint8_t> reply) {
    return reply.size() > kCodeOffset ? Socks5Method{reply[kCodeOffset]} : Socks5Method::kRefused;
}

std::optional<std::vector<uint8_t>> Socks5Login(std::string_view user, std::string_view password) {
    std::vector<uint8_t> login = {kLoginVersion};
    for (const std::string_view text : {user, password}) {
        if (text.size() > UINT8_MAX) return std::nullopt;
        login.push_back(static_cast<uint8_t>(text.size()));
        login.insert(login.end(), text.begin(), text.end());
    }
    return login;
}

bool IsSocks5Success(std::span<const uint8_t> reply) {
    return reply.size() > kCodeOffset && reply[kCodeOffset] == kSocks5Success;
}

// But for their first two bytes, requests and replies are laid out as a relayed datagram's header.
std::vector<uint8_t> Socks5Request(Socks5Command command, Endpoint address) {
    std::vector<uint8_t> request(kRelayHeaderSize);
    WriteRelayHeader(std::span(request).first<kRelayHeaderSize>(), address);
    request[0] = kSocks5Version;
    request[1] = static_cast<uint8_t>(command);
    return request;
}

std::optional<size_t> Socks5GrantBytesMissing(std::span<const uint8_t> received) {
    if (received.size() > kCodeOffset && !IsSocks5Success(received)) return std::nullopt;
    if (received.size() <= kSocks5AddressOffset) return kSocks5AddressOffset + 1 - received.size();
    const auto addressSize = AddressSize(Socks5AddressType{received[kSocks5AddressTypeOffset]},
                                         received[kSocks5AddressOffset]);
    if (!addressSize) return std::nullopt;
    const size_t nWhole = kSocks5AddressOffset + *addressSize + sizeof(uint16_t);
    return nWhole - std::min(nWhole, received.size());
}

std::optional<Endpoint> Socks5RelayOf(std::span<const uint8_t> reply) {
    const auto relay = ReadRelayHeader(reply);
    if (!relay || relay->wPort == 0) return std::nullopt;
    return relay;
}

}  // namespace WNET_NETWORK
