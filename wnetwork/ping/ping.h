#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "baselib/whandle.h"
#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "kestrum/network.h"
#include "platform/socket.h"

namespace WNET_NETWORK {

// The round trips to one address, in ms. Not thread-safe.
class RoundTrips {
public:
    static constexpr uint32_t kNoAnswerMs = 15000;
    static constexpr uint32_t kFreshMs = 15000;

    // The values stay until the next reply replaces them.
    void BeginPing() { m_dwSum = m_dwReplies = 0; }
    void AddReply(uint32_t dwRoundTrip, uint32_t dwNow);
    bool IsFresh(uint32_t dwNow) const { return m_lastReply && dwNow - *m_lastReply < kFreshMs; }

    uint32_t GetMin() const { return m_dwMin; }
    uint32_t GetMax() const { return m_dwMax; }
    uint32_t GetAverage() const { return m_dwAverage; }

private:
    uint32_t m_dwMin = kNoAnswerMs;
    uint32_t m_dwMax = kNoAnswerMs;
    uint32_t m_dwAverage = kNoAnswerMs;
    uint32_t m_dwSum = 0;
    uint32_t m_dwReplies = 0;
    std::optional<uint32_t> m_lastReply;
};

// Measures round trips with ICMP echo, on one raw socket and one thread. Start and Stop overlap no
// other call; the rest is thread-safe and described at IWNetwork.
//
// Nobody is notified under m_lock, so a callback may take a lock that a caller of Ping holds.
class CPing final : public VIDIZAVO::WThread {
public:
    ~CPing() override { Stop(); }

    BOOL Start();
    // Drops the waiters without notifying them.
    void Stop();

    uint32_t Ping(uint32_t dwIP, const NotifyInfo* pNotify);
    uint32_t GetResult(uint32_t dwIP, uint32_t* pdwMin, uint32_t* pdwMax, uint32_t* pdwAverage);
    // Waits for a notification of that very record that is under way on another thread.
    uint32_t Cancel(uint32_t dwIP, const NotifyInfo* pNotify);

private:
    struct Waiter {
        explicit Waiter(const NotifyInfo& target) : notify(target) {}

        const NotifyInfo notify;
        VIDIZAVO::WLock callLock;  // Held while it is notified. Taken before m_lock.
    };

    using WaiterPtr = std::shared_ptr<Waiter>;

    struct PingRecord {
        RoundTrips trips;
        std::list<WaiterPtr> waiters;  // oldest first
        WaiterPtr notifying;           // has left the list
    };

    bool OpenAndRun();
    void SendEcho(uint32_t dwIP);

    DWORD ThreadProc() override;
    bool WaitForSocket();
    bool HandleSocketEvents();
    bool ReadReplies();
    void ProcessPacket(std::span<const uint8_t> packet, uint32_t dwSenderIP);
    bool NotifyOldestWaiter(uint32_t dwIP, PingRecord& record);

    // Constant between Start and Stop.
    VIDIZAVO::UniqueHandle m_event;
    platform::UniqueSocket m_sock;

    VIDIZAVO::WLock m_lock;
    // Guarded by m_lock. A record stays at its address until Stop.
    std::unordered_map<uint32_t, PingRecord> m_records;
};

}  // namespace WNET_NETWORK
