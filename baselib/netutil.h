// IPv4 addresses, which are always in network order, and small socket helpers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel.h"
#include "platform/socket.h"

namespace VIDIZAVO {

// The address a.b.c.d.
constexpr uint32_t MakeIP(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return std::bit_cast<uint32_t>(std::array{a, b, c, d});
}

inline constexpr uint32_t kAnyIP = MakeIP(0, 0, 0, 0);
inline constexpr uint32_t kLoopbackIP = MakeIP(127, 0, 0, 1);
inline constexpr uint32_t kBroadcastIP = MakeIP(255, 255, 255, 255);

// The longest dotted text, with its terminator.
inline constexpr uint32_t kIPTextSize = 16;

std::string IPToString(uint32_t dwIP);

// The buffer holds at least kIPTextSize characters. They return the length.
int IPToString(uint32_t dwIP, char* pszText);
int IPToStringW(uint32_t dwIP, wchar_t* pszText);

// Exactly four decimal numbers up to 255 between dots. A leading zero is refused, since other
// parsers take it for octal.
std::optional<uint32_t> ParseIP(std::string_view text);

// What InetAddr gives for a text that is no address. The broadcast address reads the same.
inline constexpr uint32_t kNoIP = kBroadcastIP;

// Reads what inet_addr reads: one to four decimal, octal ("0") or hexadecimal ("0x") numbers
// between dots, of which the last fills the remaining bytes. White space ends the text.
uint32_t InetAddr(std::string_view text);

// Whether a host may be given out under this text: an address, or a name with a dot in it.
bool IsAcceptableAddress(std::string_view text);

// TRUE in 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 and 0.0.0.0/8.
BOOL IsPrivateIP(uint32_t dwIP);

inline constexpr uint32_t kIPListEntrySize = 24;
using IPListEntry = char[kIPListEntrySize];

// This host's addresses, in the system's order. The count is the list's capacity on entry and the
// number of entries written on return; a failure leaves it as it was.
BOOL GetLocalIPList(IPListEntry* pList, uint32_t* pdwCount, BOOL bWithLoopback);

// The first address of a host name as dotted text; dotted text stays as it is. May block.
BOOL ResolveHostToText(const char* pszHost, char* pszText, uint32_t dwSize);

// 1 when an Ethernet adapter holds the address, 2 when another kind does, 0 when none does.
int GetAdapterTypeOfIP(uint32_t dwIP);

BOOL SetSockNonBlock(platform::Socket sock, BOOL bNonBlocking);

// The port, in host order, of one of the system's IPv4 or IPv6 socket addresses; otherwise 0.
uint16_t GetSockAddrPort(const void* pSockAddr);

}  // namespace VIDIZAVO
