#include "baselib/netutil.h"

#include <algorithm>
#include <climits>
#include <span>

#include "baselib/ascii.h"
#include "baselib/parsenumber.h"
#include "baselib/textutil.h"
#include "platform/network.h"
#include "platform/text.h"

namespace VIDIZAVO {
namespace {

using Octets = std::array<uint8_t, sizeof(uint32_t)>;

struct Subnet {
    uint32_t dwAddress;
    uint32_t dwMask;
};

constexpr Subnet kPrivateSubnets[] = {
    {MakeIP(10, 0, 0, 0), MakeIP(255, 0, 0, 0)},
    {MakeIP(172, 16, 0, 0), MakeIP(255, 240, 0, 0)},
    {MakeIP(192, 168, 0, 0), MakeIP(255, 255, 0, 0)},
    {MakeIP(169, 254, 0, 0), MakeIP(255, 255, 0, 0)},
    {MakeIP(0, 0, 0, 0), MakeIP(255, 0, 0, 0)},
};

std::optional<uint8_t> ParseOctet(std::string_view text) {
    if (text.size() > 1 && text.front() == '0') return std::nullopt;
    return ParseNumber<uint8_t>(text);
}

template <typename Number>
std::optional<Number> ParseWithRadixPrefix(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        return ParseNumber<Number>(text.substr(2), kHexadecimal);
    }
    return ParseNumber<Number>(text, text.starts_with('0') ? kOctal : kDecimal);
}

}  // namespace

std::string IPToString(uint32_t dwIP) {
    std::string text;
    for (const uint8_t octet : std::bit_cast<Octets>(dwIP)) {
        if (!text.empty()) text += '.';
        text += std::to_string(octet);
    }
    return text;
}

int IPToString(uint32_t dwIP, char* pszText) {
    return CopyTextCounted(IPToString(dwIP), pszText, kIPTextSize);
}

int IPToStringW(uint32_t dwIP, wchar_t* pszText) {
    return CopyTextCounted(platform::Utf8ToWide(IPToString(dwIP)), pszText, kIPTextSize);
}

std::optional<uint32_t> ParseIP(std::string_view text) {
    Octets octets;
    for (uint8_t& octet : std::span(octets).first(octets.size() - 1)) {
        const size_t nDot = text.find('.');
        const auto leading = ParseOctet(text.substr(0, nDot));
        if (nDot == text.npos || !leading) return std::nullopt;
        octet = *leading;
        text.remove_prefix(nDot + 1);
    }
    const auto last = ParseOctet(text);
    if (!last) return std::nullopt;
    octets.back() = *last;
    return std::bit_cast<uint32_t>(octets);
}

uint32_t InetAddr(std::string_view text) {
    text = text.substr(0, text.find_first_of(kWhiteSpace));
    Octets octets{};
    size_t nLeading = 0;
    for (size_t nDot = text.find('.'); nDot != text.npos; nDot = text.find('.')) {
        const auto leading = ParseWithRadixPrefix<uint8_t>(text.substr(0, nDot));
        if (!leading || nLeading == octets.size() - 1) return kNoIP;
        octets[nLeading++] = *leading;
        text.remove_prefix(nDot + 1);
    }

    const auto rest = ParseWithRadixPrefix<uint32_t>(text);
    if (!rest) return kNoIP;
    uint32_t dwRest = *rest;
    for (size_t i = octets.size(); i > nLeading; --i, dwRest >>= CHAR_BIT) {
        octets[i - 1] = static_cast<uint8_t>(dwRest);
    }
    return dwRest == 0 ? std::bit_cast<uint32_t>(octets) : kNoIP;
}

bool IsAcceptableAddress(std::string_view text) {
    return text.find('.') != text.npos || InetAddr(text) != kNoIP;
}

BOOL IsPrivateIP(uint32_t dwIP) {
    return std::ranges::any_of(kPrivateSubnets, [dwIP](const Subnet& subnet) {
        return (dwIP & subnet.dwMask) == subnet.dwAddress;
    });
}

BOOL GetLocalIPList(IPListEntry* pList, uint32_t* pdwCount, BOOL bWithLoopback) {
    if (!pList || !pdwCount || *pdwCount == 0) return FALSE;
    const auto addresses = platform::ListLocalAddresses();
    if (!addresses) return FALSE;

    uint32_t dwWritten = 0;
    for (const uint32_t dwIP : *addresses) {
        if (dwWritten == *pdwCount) break;
        if (dwIP == kBroadcastIP || (dwIP == kLoopbackIP && !bWithLoopback)) continue;
        IPToString(dwIP, pList[dwWritten++]);
    }
    *pdwCount = dwWritten;
    return TRUE;
}

BOOL ResolveHostToText(const char* pszHost, char* pszText, uint32_t dwSize) {
    if (!pszHost) return FALSE;
    std::optional<uint32_t> address = ParseIP(pszHost);
    if (!address) address = platform::ResolveHost(pszHost);
    return address && CopyText(IPToString(*address), pszText, dwSize);
}

int GetAdapterTypeOfIP(uint32_t dwIP) {
    return static_cast<int>(platform::AdapterTypeOf(dwIP));
}

BOOL SetSockNonBlock(platform::Socket sock, BOOL bNonBlocking) {
    return sock != platform::kInvalidSocket && platform::SetNonBlocking(sock, bNonBlocking);
}

uint16_t GetSockAddrPort(const void* pSockAddr) {
    return pSockAddr ? platform::PortOfSocketAddress(pSockAddr) : 0;
}

}  // namespace VIDIZAVO
