// The address link that a server hands out for its listens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrum/session.h"

struct PublishedAddresses {
    std::vector<std::string> configured;  // each with or without ":port"
    std::vector<std::string> physical;
};

// The listens are of the types TCP and UDP, and each UDP entry is repeated as KCP. The text ends
// before the first entry that would leave no room for a terminator.
std::string BuildListenAddrText(std::span<const ServerAddr> listens,
                                const PublishedAddresses& addresses, bool bTcp, bool bUdp,
                                size_t nRoom);
