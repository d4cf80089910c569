#include "sessionmanager/dns/dnsclient.h"

#include <algorithm>
#include <array>
#include <list>
#include <optional>
#include <ratio>
#include <string>
#include <utility>
#include <vector>

#include "baselib/byteorder.h"
#include "baselib/nomemory.h"
#include "baselib/timeutil.h"
#include "platform/random.h"
#include "platform/socketio.h"
#include "sessionmanager/dns/dnscache.h"

using platform::Endpoint;

namespace {

constexpr uint32_t kSendBufferSize = 65536;
constexpr uint32_t kReceiveBufferSize = 131072;
constexpr size_t kMaxDatagramSize = 2048;
constexpr uint32_t kMaxDatagramsPerPoll = 256;

// What makes two queries the same.
struct DnsRequest {
    DnsQuestion question;
    std::string askedName;
    Endpoint server;
    void* pContext = nullptr;
    DnsResultCallback pfnCallback = nullptr;

    bool operator==(const DnsRequest&) const = default;
};

struct DnsQuery {
    DnsRequest request;
    uint16_t wID = 0;
    int64_t nExpiry = 0;
};

using DnsQueries = std::list<DnsQuery>;

}  // namespace

struct DnsClient {
    platform::UniqueSocket sock;
    DnsNameServers servers;
    DnsQueries active;  // newest first
    DnsCache cache;
    int64_t nLastSweep = 0;
};

namespace {

int64_t NowInSeconds() {
    return VIDIZAVO::GetMicroSecondsSince1970() / std::micro::den;
}

bool DnsOpenSocket(DnsClient& client) {
    client.sock.Reset(platform::OpenSocket(platform::SocketType::kUdp));
    return static_cast<bool>(client.sock);
}

bool DnsSetNonBlocking(const DnsClient& client) {
    return platform::SetNonBlocking(client.sock.Get(), true);
}

bool DnsSetSocketBuffers(const DnsClient& client) {
    using platform::SocketOption;
    return SetSocketOption(client.sock.Get(), SocketOption::kSendBuffer, kSendBufferSize) &&
           SetSocketOption(client.sock.Get(), SocketOption::kReceiveBuffer, kReceiveBufferSize);
}

void Report(const DnsRequest& request, DnsStatus status, std::span<const uint8_t> data = {}) {
    const DnsResult result{request.pContext, status, request.question.type,
                           request.askedName.c_str(), data};
    request.pfnCallback(&result);
}

// Out of the list first, since the callback may change that.
void DnsCompleteQuery(DnsClient& client, DnsQueries::iterator query, DnsStatus status,
                      std::span<const uint8_t> data = {}) {
    const DnsRequest request = std::move(query->request);
    client.active.erase(query);
    Report(request, status, data);
}

bool Send(const DnsClient& client, const DnsQuery& query) {
    const auto datagram = DnsMakeQuery(query.wID, query.request.question);
    if (!datagram) return false;
    const Endpoint server = query.request.server;
    if (server.dwIP == VIDIZAVO::kNoIP) return true;
    return std::cmp_equal(SendTo(client.sock.Get(), *datagram, server), datagram->size());
}

// Two queries may draw the same id: their questions or their servers tell them apart.
bool StartQuery(DnsClient& client, const DnsRequest& request, int64_t nNow) {
    std::array<uint8_t, sizeof(uint16_t)> id{};
    if (!platform::FillUnpredictably(id)) return false;
    DnsQuery query{request, VIDIZAVO::LoadBigEndian<uint16_t>(id), nNow + kDnsQueryLifeSeconds};
    if (!Send(client, query)) return false;
    client.active.push_front(std::move(query));
    if (client.active.size() > kDnsMaxActiveQueries) {
        DnsCompleteQuery(client, std::prev(client.active.end()), DnsStatus::kTimedOut);
    }
    return true;
}

bool Ask(DnsClient& client, const DnsRequest& request) {
    const int64_t nNow = NowInSeconds();
    if (const auto* pCached = client.cache.DnsFindCachedAnswer(request.question, nNow)) {
        // A copy, since the callback may change the cache.
        Report(request, DnsStatus::kAnswered, std::vector(*pCached));
        return true;
    }
    // Under its old id: every further one would be one more that a forger could hit.
    const auto same = std::ranges::find(client.active, request, &DnsQuery::request);
    return same != client.active.end() ? Send(client, *same) : StartQuery(client, request, nNow);
}

DnsQueries::iterator DnsFindActiveQuery(DnsClient& client, const DnsResponse& response,
                                        Endpoint sender) {
    return std::ranges::find_if(client.active, [&](const DnsQuery& query) {
        return query.wID == response.wID && query.request.server == sender &&
               query.request.question == response.question;
    });
}

void HandleDatagram(DnsClient& client, std::span<const uint8_t> datagram, Endpoint sender,
                    int64_t nNow) {
    const auto response = DnsParseResponse(datagram);
    if (!response || (response->bHasAnswers && response->data.empty())) return;
    const auto query = DnsFindActiveQuery(client, *response, sender);
    if (query == client.active.end()) return;

    const bool bAnswered = response->bHasAnswers;
    client.cache.Store(response->question, response->data,
                       bAnswered ? nNow + response->dwTtlSeconds : query->nExpiry);
    DnsCompleteQuery(client, query, bAnswered ? DnsStatus::kAnswered : DnsStatus::kNoAnswer,
                     response->data);
}

uint32_t ReadDatagrams(DnsClient& client, int64_t nNow) {
    std::array<uint8_t, kMaxDatagramSize> buffer;
    uint32_t dwCount = 0;
    for (; dwCount < kMaxDatagramsPerPoll; ++dwCount) {
        Endpoint sender;
        const int nLength = platform::RecvFrom(client.sock.Get(), buffer, &sender);
        if (nLength >= 0) {
            HandleDatagram(client, std::span(buffer).first(nLength), sender, nNow);
        } else if (platform::LastSocketError() != WSAEMSGSIZE) {
            break;
        }
    }
    return dwCount;
}

void ExpireQueries(DnsClient& client, int64_t nNow) {
    const auto hasExpired = [nNow](const DnsQuery& query) { return query.nExpiry < nNow; };
    for (;;) {
        const auto query = std::ranges::find_if(client.active, hasExpired);
        if (query == client.active.end()) return;
        DnsCompleteQuery(client, query, DnsStatus::kTimedOut);
    }
}

}  // namespace

DnsClient* DnsClientInit() {
    return VIDIZAVO::UnlessOutOfMemory<DnsClient*>(nullptr, []() -> DnsClient* {
        const auto servers = DnsGetNameServers();
        if (!servers) return nullptr;
        auto pClient = std::make_unique<DnsClient>();
        pClient->servers = *servers;
        const bool bReady =
            DnsOpenSocket(*pClient) && DnsSetNonBlocking(*pClient) && DnsSetSocketBuffers(*pClient);
        return bReady ? pClient.release() : nullptr;
    });
}

void DnsClientFini(DnsClient* pClient) {
    delete pClient;
}

platform::Socket DnsClientGetSocket(const DnsClient* pClient) {
    return pClient->sock.Get();
}

DnsNameServers& DnsClientNameServers(DnsClient* pClient) {
    return pClient->servers;
}

void DnsClientQueue(DnsClient* pClient, void* pContext, std::string_view name, DnsType type,
                    DnsResultCallback pfnCallback, bool bSecondary) {
    const DnsNameServers& servers = pClient->servers;
    const Endpoint server{bSecondary ? servers.dwSecondaryIP : servers.dwMainIP, kDnsPort};
    const bool bAsked = VIDIZAVO::UnlessOutOfMemory(false, [&] {
        return Ask(*pClient, {DnsMakeQuestion(name, type), DnsLowerCase(name), server, pContext,
                              pfnCallback});
    });
    if (bAsked) return;
    const DnsResult failure;
    pfnCallback(&failure);
}

uint32_t DnsClientPoll(DnsClient* pClient) {
    const int64_t nNow = NowInSeconds();
    const uint32_t dwCount = ReadDatagrams(*pClient, nNow);
    // Nothing expires within a second, and the cache can be long.
    if (std::exchange(pClient->nLastSweep, nNow) != nNow) {
        ExpireQueries(*pClient, nNow);
        pClient->cache.DropExpired(nNow);
    }
    return dwCount;
}

void DnsCancelQuery(DnsClient* pClient, const void* pContext) {
    const auto query = std::ranges::find_if(pClient->active, [pContext](const DnsQuery& other) {
        return other.request.pContext == pContext;
    });
    if (query != pClient->active.end()) pClient->active.erase(query);
}
