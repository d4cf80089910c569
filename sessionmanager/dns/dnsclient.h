// A small DNS client over UDP, without a thread or a log of its own. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/socket.h"
#include "sessionmanager/dns/dnsconfig.h"
#include "sessionmanager/dns/dnsmessage.h"

inline constexpr uint16_t kDnsPort = 53;
inline constexpr int64_t kDnsQueryLifeSeconds = 300;
inline constexpr size_t kDnsMaxActiveQueries = 1024;

enum class DnsStatus : uint32_t {
    kAnswered = 0,  // without data when the cache remembers a kNoAnswer
    kNoAnswer = 1,  // the response has no answer record
    kTimedOut = 2,  // or it was the oldest of too many
    kError = 3,     // the query could not be made; nothing else in the result is filled
};

// What it points to lasts as long as the callback.
struct DnsResult {
    void* pContext = nullptr;
    DnsStatus status = DnsStatus::kError;
    DnsType type{};
    const char* pszName = nullptr;  // as it was asked, in lower case
    std::span<const uint8_t> data;  // as in DnsResponse
};

// May queue and cancel queries.
using DnsResultCallback = void (*)(const DnsResult* pResult);

struct DnsClient;

// Null when the system has no name server, or there is no socket or memory.
DnsClient* DnsClientInit();
// Calls nobody back.
void DnsClientFini(DnsClient* pClient);

struct DnsClientDeleter {
    void operator()(DnsClient* pClient) const { DnsClientFini(pClient); }
};

using DnsClientPtr = std::unique_ptr<DnsClient, DnsClientDeleter>;

// Non-blocking, and the client's. To wait on only.
platform::Socket DnsClientGetSocket(const DnsClient* pClient);

// Where queries go from now on; at first the system's. They may be changed between calls.
DnsNameServers& DnsClientNameServers(DnsClient* pClient);

// Calls back at once for a cached answer and for kError, otherwise from DnsClientPoll. A query just
// like one that is still active is that one sent again, and completes once. One for a secondary
// that is not known is not sent, and times out.
void DnsClientQueue(DnsClient* pClient, void* pContext, std::string_view name, DnsType type,
                    DnsResultCallback pfnCallback, bool bSecondary);

// Handles the datagrams that wait, though only so many of a flood, and then whatever has expired.
// Returns the number of datagrams.
uint32_t DnsClientPoll(DnsClient* pClient);

// Drops the newest active query of that context, without a callback.
void DnsCancelQuery(DnsClient* pClient, const void* pContext);
