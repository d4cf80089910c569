#include "sessionmanager/connect/pingtable.h"

#include <algorithm>
#include <string>

#include "baselib/netutil.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;

namespace {

uint32_t IPOf(const ServerItem& item) {
    return item.addr.dwIP;
}

void ForgetValue(ServerItem& item) {
    item.dwPingValue = kPingUnknown;
    item.bAbleConnected = true;
    item.dwLastPingTime = 0;
}

void SpreadHostNameFlag(const ServerItems& from, ServerItems& to) {
    for (const ServerItem& source : from) {
        if (!source.bFromHostName) continue;
        for (ServerItem& item : to) {
            if (IPOf(item) == IPOf(source)) item.bFromHostName = true;
        }
    }
}

std::string Summarise(const ServerItems& candidates) {
    std::string summary;
    for (const ServerItem& item : candidates) {
        summary += IPToString(IPOf(item)) + ":" + std::to_string(item.addr.wPort) +
                   ",type=" + std::to_string(item.addr.wAddrType) +
                   ",pingVal=" + std::to_string(item.dwPingValue) + "; ";
    }
    return summary;
}

}  // namespace

void PingTable::PurgeCache(uint32_t dwNow) {
    std::erase_if(m_lsServerItem, [dwNow](const ServerItem& item) {
        const bool bTooOld = dwNow - item.dwLastPingTime >= kCacheLifeMs;
        if (!bTooOld && item.dwPingValue < kPingUnanswered) return false;
        SESSION_ERROR(
            "Ping cache value %s,IP %s,Port = %d,AddrType = %d,Value = %d,CurTime = %u,LastPingTme = %u",
            bTooOld ? "timeout" : "unable", IPToString(IPOf(item)).c_str(), item.addr.wPort,
            item.addr.wAddrType, item.dwPingValue, dwNow, item.dwLastPingTime);
        return true;
    });
}

void PingTable::PreparePing(ServerItems& candidates, uint32_t dwPreferredIP) {
    ShareHostNameFlags(candidates);
    for (ServerItem& candidate : candidates) {
        ForgetValue(candidate);
        candidate.bPreferred = dwPreferredIP != 0 && IPOf(candidate) == dwPreferredIP;
        TakeCachedValue(candidate);
    }
}

void PingTable::ShareHostNameFlags(ServerItems& candidates) {
    SpreadHostNameFlag(candidates, m_lsServerItem);
    SpreadHostNameFlag(candidates, m_pending);
    SpreadHostNameFlag(m_lsServerItem, candidates);
    SpreadHostNameFlag(m_pending, candidates);
}

void PingTable::TakeCachedValue(ServerItem& candidate) {
    for (const ServerItem& cached : m_lsServerItem) {
        if (IPOf(cached) != IPOf(candidate)) continue;
        candidate.dwPingValue = cached.dwPingValue;
        candidate.dwLastPingTime = cached.dwLastPingTime;
        if (cached.addr == candidate.addr) {
            candidate.bAbleConnected = cached.bAbleConnected;
            return;
        }
    }
    if (candidate.dwPingValue != kPingUnknown) m_lsServerItem.push_back(candidate);
}

void PingTable::PrepareUdpPing(const ServerItems& candidates, uint32_t dwNow) {
    for (const ServerItem& candidate : candidates) {
        if (!FindCached(IPOf(candidate)) && Await(candidate, candidate.addr.wPort, dwNow)) {
            SESSION_ERROR("add %s:%d to udpPing list", IPToString(IPOf(candidate)).c_str(),
                          candidate.addr.wPort);
        }
    }
}

void PingTable::PrepareIcmpPing(ServerItems& candidates, uint32_t dwNow) {
    // The records go too: an older one would run out first and give its address up too soon.
    *this = {};
    for (ServerItem& candidate : candidates) {
        ForgetValue(candidate);
        Await(candidate, 0, dwNow);
    }
}

bool PingTable::Await(const ServerItem& candidate, uint16_t wPort, uint32_t dwNow) {
    const bool bNew = !IsPinging(IPOf(candidate));
    if (bNew) m_records.push_back({IPOf(candidate), dwNow, wPort});
    if (std::ranges::find(m_pending, candidate.addr, &ServerItem::addr) == m_pending.end()) {
        m_pending.push_back(candidate);
    }
    return bNew;
}

void PingTable::SavePingBackResult(uint32_t dwIP, uint32_t dwValue, uint32_t dwNow) {
    const auto isRecord = [dwIP](const PingRecord& record) { return record.dwIP == dwIP; };
    if (std::erase_if(m_records, isRecord) == 0) return;

    if (FindCached(dwIP)) {
        SESSION_INFO("ERROR CServerSelector::SavePingBackResult find IP in m_lsServerItem !\r\n");
    } else {
        for (ServerItem item : m_pending) {
            if (IPOf(item) != dwIP) continue;
            // The value rests on a time that the peer echoed, and must not read as kPingUnknown.
            item.dwPingValue = std::min(dwValue, kPingUnanswered);
            item.dwLastPingTime = dwNow;
            m_lsServerItem.push_back(item);
        }
    }
    std::erase_if(m_pending, [dwIP](const ServerItem& item) { return IPOf(item) == dwIP; });
}

void PingTable::ExpireRecords(uint32_t dwNow) {
    // Records are in the order of their times.
    while (!m_records.empty() && dwNow - m_records.front().dwSendTime >= kPingUnanswered) {
        SavePingBackResult(m_records.front().dwIP, kPingUnanswered, dwNow);
    }
}

void PingTable::TakeNewValues(ServerItems& candidates) const {
    for (ServerItem& candidate : candidates) {
        if (candidate.dwPingValue != kPingUnknown) continue;
        if (const ServerItem* pCached = FindCached(IPOf(candidate))) {
            candidate.dwPingValue = pCached->dwPingValue;
        } else if (!IsPinging(IPOf(candidate))) {
            // Given up and purged since the last look. No value will come.
            candidate.dwPingValue = kPingUnanswered;
        }
    }
}

uint32_t PingTable::GetBestValue(ServerItems& candidates, bool bWaitAll, uint32_t dwNow) const {
    TakeNewValues(candidates);

    // Addresses from host names are judged among themselves.
    const bool bOnlyNamed =
        !bWaitAll && std::ranges::any_of(candidates, &ServerItem::bFromHostName);
    uint32_t dwBest = kPingUnknown;
    uint32_t dwMinWaited = kPingUnknown;
    for (const ServerItem& candidate : candidates) {
        if (bOnlyNamed && !candidate.bFromHostName) continue;
        if (candidate.dwPingValue == kPingUnknown) {
            dwMinWaited = std::min(dwMinWaited, dwNow - FindRecord(IPOf(candidate))->dwSendTime);
        } else if (!bWaitAll) {
            dwBest = std::min(dwBest, candidate.dwPingValue);
        }
    }
    // Whoever has been silent for as long as the best round trip cannot beat it.
    if (dwMinWaited < dwBest) return dwBest - dwMinWaited;
    SESSION_INFO("GetBestValue %s", Summarise(candidates).c_str());
    return 0;
}

void PingTable::UpdateAbleConnected(const ServerAddr& server, bool bAbleConnected) {
    const auto cached = std::ranges::find(m_lsServerItem, server, &ServerItem::addr);
    if (cached == m_lsServerItem.end() || cached->bAbleConnected == bAbleConnected) return;
    cached->bAbleConnected = bAbleConnected;
    SESSION_INFO("UpdateAbleConnected IP %s,bAbleConnected = %d,Ping Value = %d.\n",
                 IPToString(server.dwIP).c_str(), bAbleConnected, cached->dwPingValue);
}

const PingRecord* PingTable::FindRecord(uint32_t dwIP) const {
    const auto found = std::ranges::find(m_records, dwIP, &PingRecord::dwIP);
    return found != m_records.end() ? &*found : nullptr;
}

const ServerItem* PingTable::FindCached(uint32_t dwIP) const {
    const auto found = std::ranges::find(m_lsServerItem, dwIP, IPOf);
    return found != m_lsServerItem.end() ? &*found : nullptr;
}
