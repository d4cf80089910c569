#include "platform/network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/bsdsockets.h"
#include "platform/linux/systemfile.h"

namespace platform {
namespace {

// Calls visit(entry, address) for every IPv4 address. False when the system cannot be asked.
template <typename Visit>
bool ForEachAddress(Visit visit) {
    ifaddrs* pFirst = nullptr;
    if (getifaddrs(&pFirst) != 0) return false;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(pFirst, freeifaddrs);
    for (const ifaddrs* pEntry = pFirst; pEntry; pEntry = pEntry->ifa_next) {
        if (pEntry->ifa_addr && pEntry->ifa_addr->sa_family == AF_INET) {
            visit(*pEntry, IPv4Of(pEntry->ifa_addr));
        }
    }
    return true;
}

bool IsEthernet(std::string_view label) {
    // A further address of "eth0" may be labelled "eth0:1".
    const auto folder = std::filesystem::path("/sys/class/net") / label.substr(0, label.find(':'));
    const int nType = std::atoi(ReadSystemFile((folder / "type").c_str()).c_str());

    // Wireless adapters give the Ethernet type too.
    std::error_code ignored;
    return nType == ARPHRD_ETHER && !exists(folder / "wireless", ignored) &&
           !exists(folder / "phy80211", ignored);
}

}  // namespace

bool StartSocketLibrary() {
    return true;
}

void StopSocketLibrary() {}

std::optional<std::vector<NetInterface>> ListInterfaces() {
    std::vector<NetInterface> interfaces;
    const bool bListed = ForEachAddress([&](const ifaddrs& entry, uint32_t dwAddress) {
        interfaces.push_back({
            .dwAddress = dwAddress,
            .bUp = (entry.ifa_flags & IFF_UP) != 0,
            .bBroadcast = (entry.ifa_flags & IFF_BROADCAST) != 0,
            .bMulticast = (entry.ifa_flags & IFF_MULTICAST) != 0,
            .bLoopback = (entry.ifa_flags & IFF_LOOPBACK) != 0,
        });
    });
    if (!bListed) return std::nullopt;
    return interfaces;
}

std::optional<std::vector<uint32_t>> ListLocalAddresses() {
    return AddressesOfInterfacesUp();
}

AdapterType AdapterTypeOf(uint32_t dwAddress) {
    AdapterType type = AdapterType::kNotFound;
    ForEachAddress([&](const ifaddrs& entry, uint32_t dwHeld) {
        if (dwHeld != dwAddress || type != AdapterType::kNotFound) return;
        type = IsEthernet(entry.ifa_name) ? AdapterType::kEthernet : AdapterType::kOther;
    });
    return type;
}

}  // namespace platform
