#include "sessionmanager/connect/serveritem.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace {

constexpr uint64_t kHostNameLeadMs = 10;
constexpr std::array<uint16_t, 4> kTypesBestFirst = {ADDR_TYPE_UDP, ADDR_TYPE_KCP, ADDR_TYPE_TCP,
                                                     ADDR_TYPE_HTTP};

auto RankOf(const ServerItem& item) {
    return std::tuple(
        !item.bPreferred,
        std::ranges::find(kTypesBestFirst, item.addr.wAddrType) - kTypesBestFirst.begin(),
        item.dwPingValue + (item.bFromHostName ? 0 : kHostNameLeadMs));
}

}  // namespace

bool CompareServerItem(const ServerItem& a, const ServerItem& b) {
    return RankOf(a) < RankOf(b);
}
