#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include "baselib/itimer.h"
#include "baselib/timerlevels.h"
#include "baselib/welementallocator.h"
#include "baselib/wlock.h"
#include "baselib/wmsgqueue.h"
#include "baselib/wthread.h"

namespace VIDIZAVO {

// The base timer service. Timers are kept in levels that are checked ever more rarely
// (timerlevels.h), so that long timers cost little.
//
// Lock order: a level's lock, m_mapLock, then the pools and the queue. Callbacks run under their
// level's lock alone.
class WTimerManager : public WThread, public ITimerManager {
public:
    WTimerManager(uint32_t dwBaseIntervalMs, uint32_t dwMaxIntervalMs, uint32_t dwReserved = 0);
    ~WTimerManager() override;

    BOOL Start(BOOL bMultimedia) override;
    void Stop() override;
    uint32_t SetTimer(TimerCallback pCallback, void* pParam, uint32_t dwMilliseconds) override;
    uint32_t SetTimer(ITimer* pSink, uint32_t dwMilliseconds) override;
    void KillTimer(uint32_t dwTimerID) override;

private:
    static constexpr uint32_t kGrowCount = 100;
    static constexpr uint32_t kQueueCapacity = 1000;
    static constexpr uint32_t kFirstTimerID = 1;

    // A node is in the map exactly as long as it is in its level's list.
    struct TimerNode {
        bool bActive = false;  // Guarded by m_mapLock.

        // Constant while the node is in the map. The id stays with the node when it is reused.
        uint32_t dwID = 0;
        uint32_t dwInterval = 0;
        uint32_t dwLevel = 0;
        TimerCallback pCallback = nullptr;
        void* pParam = nullptr;

        // Guarded by the level's lock.
        uint64_t nLastMs = 0;
        TimerNode* pNext = nullptr;
        TimerNode* pPrev = nullptr;
    };

    struct TimerLevel {
        WLock lock;
        std::atomic<TimerNode*> pHead = nullptr;  // Written under lock.

        void Link(TimerNode* pNode);
        void Unlink(TimerNode* pNode);
    };

    enum class Command : uint32_t { kRemoveTimer = 1124, kStop = 1125, kCheckLevel = 1126 };

    struct TimerMsg {
        Command command;
        uint32_t dwParam;
    };

    DWORD ThreadProc() override;
    void Post(Command command, uint32_t dwParam = 0);
    void Handle(const TimerMsg& msg);

    bool StartMultimediaTimer();
    void StopMultimediaTimer();
    static void CALLBACK OnMultimediaTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
    void CatchUpWithClock();
    void AdvanceTick();

    void CheckLevel(uint32_t dwLevel);
    bool FireIfDue(TimerNode* pNode, uint64_t nNowMs, uint32_t dwTolerance);
    void RemoveKilled(uint32_t dwTimerID);
    std::optional<uint32_t> FindLevelOfKilled(uint32_t dwTimerID);
    void Remove(TimerNode* pNode);
    void RemoveAll();

    const uint32_t m_dwBaseInterval;
    const uint32_t m_dwLevels;
    WElementAllocator<TimerNode> m_nodePool{kGrowCount};
    WElementAllocator<TimerMsg> m_msgPool{kGrowCount};
    WMsgQueue<TimerMsg> m_queue{kQueueCapacity};
    std::array<TimerLevel, timerlevels::kMaxLevels> m_levels;
    std::atomic<bool> m_bStarted = false;
    std::atomic<uint64_t> m_nTicks = 0;

    WLock m_mapLock;
    std::map<uint32_t, TimerNode*> m_timers;  // Guarded by m_mapLock.
    uint32_t m_dwNextID = kFirstTimerID;      // Guarded by m_mapLock.
    TimerNode* m_pInCallback = nullptr;       // Guarded by m_mapLock.

    // Written by Start before the thread exists.
    bool m_bMultimedia = false;
    uint64_t m_nStartMs = 0;

    // The owner's alone. 0 when not in use.
    UINT m_nMultimediaTimer = 0;
    UINT m_nResolution = 0;
};

}  // namespace VIDIZAVO
