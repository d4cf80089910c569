// The addresses that a session may be opened to, and their order of preference.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrum/session.h"
#include "sessionmanager/manager/mapedudpsocket.h"

// Ping values are round trips in ms, but for these two.
inline constexpr uint32_t kPingUnanswered = 2000;  // also how long an answer is awaited
inline constexpr uint32_t kPingUnknown = 60000;

// A candidate, or an entry of the ping cache.
struct ServerItem {
    ServerAddr addr{};
    uint32_t dwPingValue = kPingUnknown;
    bool bAbleConnected = true;
    bool bPreferred = false;
    bool bFromHostName = false;
    uint32_t dwLastPingTime = 0;
};

using ServerItems = std::vector<ServerItem>;

struct SelectedServer {
    ServerAddr addr{};
    MapedUdpSocketPtr pMapedSocket;  // empty unless the server was pinged through one
};

// Whether a goes before b: the preferred address, then UDP, KCP, TCP and HTTP, then the lower ping
// value, where an address from a host name has a lead of 10 ms. A strict weak order.
bool CompareServerItem(const ServerItem& a, const ServerItem& b);
