#pragma once

#include <cstdint>
#include <vector>

#include "sessionmanager/connect/serveritem.h"

// An address that is being pinged.
struct PingRecord {
    uint32_t dwIP = 0;
    uint32_t dwSendTime = 0;
    uint16_t wPort = 0;  // 0 for ICMP
};

// What the selector knows about round trips: the values of the last hour, and the pings that are
// under way, which may outlast the selection that began them. It sends nothing and reads no clock.
// Not thread-safe: the selector's lock guards it.
class PingTable {
public:
    static constexpr uint32_t kCacheLifeMs = 3600000;

    // Leaves only answers that are younger than kCacheLifeMs.
    void PurgeCache(uint32_t dwNow);

    // Starts the candidates afresh, with the values that the cache has for their addresses.
    void PreparePing(ServerItems& candidates, uint32_t dwPreferredIP);
    // Records a UDP ping for each address that has neither a value nor a record.
    void PrepareUdpPing(const ServerItems& candidates, uint32_t dwNow);
    // Forgets every value and record, and records an ICMP ping for each address.
    void PrepareIcmpPing(ServerItems& candidates, uint32_t dwNow);

    const std::vector<PingRecord>& Records() const { return m_records; }
    bool IsPinging(uint32_t dwIP) const { return FindRecord(dwIP) != nullptr; }

    // Ends the address's record with that value. Without a record nothing changes.
    void SavePingBackResult(uint32_t dwIP, uint32_t dwValue, uint32_t dwNow);
    // Ends the records that have waited for kPingUnanswered.
    void ExpireRecords(uint32_t dwNow);

    // Gives the candidates the values that have come in, and returns for how many ms more a further
    // answer can matter: 0 when the selection is decided. With bWaitAll every answer matters.
    uint32_t GetBestValue(ServerItems& candidates, bool bWaitAll, uint32_t dwNow) const;

    void UpdateAbleConnected(const ServerAddr& server, bool bAbleConnected);

private:
    const PingRecord* FindRecord(uint32_t dwIP) const;
    const ServerItem* FindCached(uint32_t dwIP) const;
    void ShareHostNameFlags(ServerItems& candidates);
    void TakeCachedValue(ServerItem& candidate);
    void TakeNewValues(ServerItems& candidates) const;
    // True when the address had no record yet.
    bool Await(const ServerItem& candidate, uint16_t wPort, uint32_t dwNow);

    ServerItems m_lsServerItem;         // the cache
    ServerItems m_pending;              // enter the cache when their address's record ends
    std::vector<PingRecord> m_records;  // at most one to an address
};
