#include "baselib/wtimermanager.h"

#include <algorithm>
#include <utility>

#include "baselib/nomemory.h"

namespace VIDIZAVO {
namespace {

int CallSink(uint32_t dwTimerID, void* pSink) {
    return static_cast<ITimer*>(pSink)->OnTimer(dwTimerID);
}

}  // namespace

void WTimerManager::TimerLevel::Link(TimerNode* pNode) {
    pNode->pPrev = nullptr;
    pNode->pNext = pHead;
    if (pNode->pNext) pNode->pNext->pPrev = pNode;
    pHead = pNode;
}

void WTimerManager::TimerLevel::Unlink(TimerNode* pNode) {
    if (pNode->pNext) pNode->pNext->pPrev = pNode->pPrev;
    if (pNode->pPrev) {
        pNode->pPrev->pNext = pNode->pNext;
    } else {
        pHead = pNode->pNext;
    }
}

WTimerManager::WTimerManager(uint32_t dwBaseIntervalMs, uint32_t dwMaxIntervalMs, uint32_t)
    : WThread("WTimerManager"),
      m_dwBaseInterval(dwBaseIntervalMs),
      m_dwLevels(timerlevels::CountLevels(dwBaseIntervalMs, dwMaxIntervalMs)) {}

WTimerManager::~WTimerManager() {
    WTimerManager::Stop();
}

BOOL WTimerManager::Start(BOOL bMultimedia) {
    if (m_bStarted) return TRUE;
    // With a block at hand, Stop finds either a free message or a queue that wakes the thread.
    if (m_dwLevels == 0 || !m_msgPool.Grow(kGrowCount)) return FALSE;
    m_bMultimedia = bMultimedia != FALSE;
    m_nStartMs = GetTickCount64();
    m_bStarted = (!m_bMultimedia || StartMultimediaTimer()) && StartThread();
    if (!m_bStarted) Stop();
    return m_bStarted;
}

void WTimerManager::Stop() {
    m_bStarted = false;
    StopMultimediaTimer();
    if (IsRunning()) {
        SignalStop();
        Post(Command::kStop);
        StopThread();
    }
    RemoveAll();
    while (m_queue.PopMsg(0)) {
    }
    m_msgPool.FreeAll();
    m_nTicks = 0;
}

uint32_t WTimerManager::SetTimer(TimerCallback pCallback, void* pParam, uint32_t dwMilliseconds) {
    if (!pCallback || m_dwLevels == 0) return 0;
    const uint32_t dwLevel = timerlevels::ChooseLevel(m_dwBaseInterval, m_dwLevels, dwMilliseconds);
    WAutoLock levelLock(&m_levels[dwLevel].lock);
    WAutoLock mapLock(&m_mapLock);
    // Under the lock, or Stop could free the pool beneath the new node.
    if (!m_bStarted) return 0;

    PoolPtr<TimerNode> pNode = m_nodePool.AllocOwned();
    if (!pNode) return 0;
    const uint32_t dwID = pNode->dwID != 0 ? pNode->dwID : m_dwNextID++;
    *pNode = {.bActive = true,
              .dwID = dwID,
              .dwInterval = dwMilliseconds,
              .dwLevel = dwLevel,
              .pCallback = pCallback,
              .pParam = pParam,
              .nLastMs = GetTickCount64()};
    if (!TryToAllocate([&] { m_timers.emplace(dwID, pNode.get()); })) return 0;
    m_levels[dwLevel].Link(pNode.release());
    return dwID;
}

uint32_t WTimerManager::SetTimer(ITimer* pSink, uint32_t dwMilliseconds) {
    return pSink ? SetTimer(CallSink, pSink, dwMilliseconds) : 0;
}

// Does not ask m_bStarted: while Stop waits for a callback, a kill must wait for it too.
void WTimerManager::KillTimer(uint32_t dwTimerID) {
    {
        WAutoLock mapLock(&m_mapLock);
        const auto found = m_timers.find(dwTimerID);
        if (found == m_timers.end()) return;
        found->second->bActive = false;

        // A callback must not change the list that it is called from, and another thread need not
        // wait for the callback of a different timer.
        const bool bFromCallback = GetCurrentThreadId() == GetThreadID();
        if (bFromCallback || (m_pInCallback && m_pInCallback != found->second)) {
            Post(Command::kRemoveTimer, dwTimerID);
            return;
        }
    }
    RemoveKilled(dwTimerID);
}

DWORD WTimerManager::ThreadProc() {
    const DWORD dwWaitMs =
        m_bMultimedia ? INFINITE : timerlevels::LevelTolerance(m_dwBaseInterval, 0);
    const HRESULT hrApartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    while (!IsStopRequested()) {
        const PoolPtr<TimerMsg> pMsg = m_msgPool.Adopt(m_queue.PopMsg(dwWaitMs));
        if (!m_bMultimedia) CatchUpWithClock();
        if (pMsg) Handle(*pMsg);
    }
    if (SUCCEEDED(hrApartment)) CoUninitialize();
    return 0;
}

// A lost message does no harm: the level's next check makes up for it.
void WTimerManager::Post(Command command, uint32_t dwParam) {
    TimerMsg* pMsg = m_msgPool.Alloc();
    if (!pMsg) return;
    *pMsg = {command, dwParam};
    if (!m_queue.PushMsg(pMsg)) m_msgPool.Free(pMsg);
}

void WTimerManager::Handle(const TimerMsg& msg) {
    switch (msg.command) {
        case Command::kRemoveTimer:
            RemoveKilled(msg.dwParam);
            break;
        case Command::kCheckLevel:
            CheckLevel(msg.dwParam);
            break;
        case Command::kStop:
            // The stop is requested already; the message only ends the wait.
            break;
    }
}

bool WTimerManager::StartMultimediaTimer() {
    TIMECAPS caps;
    if (timeGetDevCaps(&caps, sizeof(caps)) != TIMERR_NOERROR) return false;
    const UINT nPeriod = std::clamp<UINT>(m_dwBaseInterval, caps.wPeriodMin, caps.wPeriodMax);
    if (timeBeginPeriod(nPeriod) != TIMERR_NOERROR) return false;
    m_nResolution = nPeriod;
    m_nMultimediaTimer =
        timeSetEvent(nPeriod, nPeriod, OnMultimediaTick, reinterpret_cast<DWORD_PTR>(this),
                     TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    return m_nMultimediaTimer != 0;
}

void WTimerManager::StopMultimediaTimer() {
    if (m_nMultimediaTimer != 0) timeKillEvent(std::exchange(m_nMultimediaTimer, 0));
    if (m_nResolution != 0) timeEndPeriod(std::exchange(m_nResolution, 0));
}

void CALLBACK WTimerManager::OnMultimediaTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<WTimerManager*>(user)->AdvanceTick();
}

void WTimerManager::CatchUpWithClock() {
    const uint64_t nTicksDue = (GetTickCount64() - m_nStartMs) / m_dwBaseInterval;
    while (m_nTicks < nTicksDue && !IsStopRequested()) {
        AdvanceTick();
    }
}

void WTimerManager::AdvanceTick() {
    const uint64_t nTick = ++m_nTicks;
    for (uint32_t i = 0; i < m_dwLevels && timerlevels::IsLevelChecked(i, nTick); ++i) {
        if (m_levels[i].pHead) Post(Command::kCheckLevel, i);
    }
}

void WTimerManager::CheckLevel(uint32_t dwLevel) {
    const uint32_t dwTolerance = timerlevels::LevelTolerance(m_dwBaseInterval, dwLevel);
    WAutoLock levelLock(&m_levels[dwLevel].lock);
    // Under the lock, so that no timer of the list was set later than this.
    const uint64_t nNowMs = GetTickCount64();
    for (TimerNode* pNode = m_levels[dwLevel].pHead; pNode && !IsStopRequested();) {
        const bool bKeep = FireIfDue(pNode, nNowMs, dwTolerance);
        TimerNode* pChecked = std::exchange(pNode, pNode->pNext);
        if (!bKeep) Remove(pChecked);
    }
}

// Returns whether the timer stays.
bool WTimerManager::FireIfDue(TimerNode* pNode, uint64_t nNowMs, uint32_t dwTolerance) {
    {
        WAutoLock mapLock(&m_mapLock);
        if (!pNode->bActive) return false;
        if (!timerlevels::IsDue(nNowMs - pNode->nLastMs, pNode->dwInterval, dwTolerance)) {
            return true;
        }
        m_pInCallback = pNode;
    }
    const int nResult = pNode->pCallback(pNode->dwID, pNode->pParam);
    pNode->nLastMs = nNowMs;

    WAutoLock mapLock(&m_mapLock);
    m_pInCallback = nullptr;
    return nResult != TIMER_REMOVE;
}

// Taking the level's lock waits out a running callback.
void WTimerManager::RemoveKilled(uint32_t dwTimerID) {
    const std::optional<uint32_t> level = FindLevelOfKilled(dwTimerID);
    if (!level) return;
    WAutoLock levelLock(&m_levels[*level].lock);
    WAutoLock mapLock(&m_mapLock);
    if (FindLevelOfKilled(dwTimerID) == level) Remove(m_timers.at(dwTimerID));
}

// An active timer of that id is a newer one: a check has removed the killed timer meanwhile.
std::optional<uint32_t> WTimerManager::FindLevelOfKilled(uint32_t dwTimerID) {
    WAutoLock mapLock(&m_mapLock);
    const auto found = m_timers.find(dwTimerID);
    if (found == m_timers.end() || found->second->bActive) return std::nullopt;
    return found->second->dwLevel;
}

// The caller holds the level's lock.
void WTimerManager::Remove(TimerNode* pNode) {
    WAutoLock mapLock(&m_mapLock);
    m_timers.erase(pNode->dwID);
    m_levels[pNode->dwLevel].Unlink(pNode);
    m_nodePool.Free(pNode);
}

void WTimerManager::RemoveAll() {
    {
        // The map first: other threads reach the nodes only through it.
        WAutoLock mapLock(&m_mapLock);
        m_timers.clear();
        m_dwNextID = kFirstTimerID;
    }
    for (TimerLevel& level : m_levels) {
        WAutoLock levelLock(&level.lock);
        level.pHead = nullptr;
    }
    m_nodePool.FreeAll();
}

}  // namespace VIDIZAVO
