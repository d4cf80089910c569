// The timing wheel behind the framework's timers.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "baselib/nomemory.h"

// The thread that holds it must be able to take it again.
class ZanLock {
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

protected:
    ~ZanLock() = default;
};

class ZanAutoLock {
public:
    [[nodiscard]] explicit ZanAutoLock(ZanLock* pLock) : m_pLock(pLock) { m_pLock->Lock(); }
    ~ZanAutoLock() { m_pLock->Unlock(); }
    ZanAutoLock(const ZanAutoLock&) = delete;
    ZanAutoLock& operator=(const ZanAutoLock&) = delete;

private:
    ZanLock* const m_pLock;
};

// Lets go of a held lock for its own lifetime. A null lock is ignored.
class ZanAutoUnlock {
public:
    [[nodiscard]] explicit ZanAutoUnlock(ZanLock* pLock) : m_pLock(pLock) {
        if (m_pLock) m_pLock->Unlock();
    }
    ~ZanAutoUnlock() {
        if (m_pLock) m_pLock->Lock();
    }
    ZanAutoUnlock(const ZanAutoUnlock&) = delete;
    ZanAutoUnlock& operator=(const ZanAutoUnlock&) = delete;

private:
    ZanLock* const m_pLock;
};

// Names a timer by its group and its index in it or, without a group, by its record's index.
struct ZanTimerKey {
    static constexpr uint8_t kNoGroup = 255;

    uint8_t bGroup = kNoGroup;
    uint32_t dwIndex = 0;
};

// Starting, stopping and expiring a timer take constant time and allocate nothing. Slots and
// records are reserved at once, but their pages are first touched when a timer needs them.
//
// Every operation takes the lock. The expiry handler runs under it unless MayBlock says otherwise,
// and may call any operation but Poll on any timer, the expiring one included.
template <typename Notify>
class ZanTimer {
public:
    using ExpiryHandler = void (*)(uint8_t bGroup, uint32_t dwIndex, Notify* pNotify);

    static constexpr uint32_t kTickMs = 10;
    static constexpr uint32_t kSlots = 0x40000;
    static constexpr uint32_t kMaxIntervalMs = (kSlots - 1) * kTickMs;
    static constexpr uint32_t kMaxCatchUpTicks = 200;
    static constexpr uint32_t kMaxTimers = 200000;
    static constexpr uint32_t kMaxGroups = 200;
    static constexpr uint32_t kMaxGroupSize = 60000;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFF;

    // The lock is not used before the first operation.
    ZanTimer(ExpiryHandler onExpiry, ZanLock* pLock)
        : m_onExpiry(onExpiry),
          m_pLock(pLock),
          m_slots(static_cast<List*>(std::calloc(kSlots, sizeof(List)))) {
        if (!m_slots) throw std::bad_alloc();
        m_records.reserve(kMaxTimers);
    }

    // In milliseconds. It may jump, either way.
    virtual uint64_t GetClock() = 0;
    // True lets other threads use the wheel while the handler deals with that expiry.
    virtual bool MayBlock(const Notify& /*notify*/) const { return false; }

    // The record index of a new, stopped timer without a group, or kNoTimer.
    uint32_t AllocTimer() {
        ZanAutoLock lock(m_pLock);
        return m_dwFreeCount == 0 ? kNoTimer : TakeRecord().key.dwIndex;
    }

    // False for a record that is free or belongs to a group.
    bool FreeTimer(uint32_t dwIndex) {
        ZanAutoLock lock(m_pLock);
        Record* pRecord = Find({.dwIndex = dwIndex});
        if (pRecord) FreeRecord(*pRecord);
        return pRecord != nullptr;
    }

    bool CreateGroup(uint8_t bGroup, uint16_t wCount) {
        ZanAutoLock lock(m_pLock);
        if (wCount == 0 || wCount > kMaxGroupSize || wCount > m_dwFreeCount) return false;
        if (bGroup >= kMaxGroups || !m_groups[bGroup].empty()) return false;
        if (!VIDIZAVO::TryToAllocate([&] { m_groups[bGroup].resize(wCount); })) return false;
        uint32_t dwIndex = 0;
        for (Record*& pRecord : m_groups[bGroup]) {
            pRecord = &TakeRecord();
            pRecord->key = {bGroup, dwIndex++};
        }
        return true;
    }

    bool ReleaseGroup(uint8_t bGroup) {
        ZanAutoLock lock(m_pLock);
        if (bGroup >= kMaxGroups || m_groups[bGroup].empty()) return false;
        // Last to first, so that they are taken again in their order.
        for (auto group = std::exchange(m_groups[bGroup], {}); !group.empty(); group.pop_back()) {
            FreeRecord(*group.back());
        }
        return true;
    }

    // Counts whole ticks from the last poll; with none, the timer expires at the next poll. A
    // running timer is moved, and a refused one is left as it is.
    bool StartTimer(ZanTimerKey key, bool bRepeat, uint32_t dwMs, const Notify& notify) {
        if (dwMs > kMaxIntervalMs || (bRepeat && dwMs < kTickMs)) return false;
        ZanAutoLock lock(m_pLock);
        Record* pRecord = Find(key);
        if (!pRecord) return false;
        Unlink(*pRecord);
        pRecord->bRepeat = bRepeat;
        pRecord->dwTicks = dwMs / kTickMs;
        pRecord->notify = notify;
        Append(m_bPolling ? m_startedInPoll : SlotAt(m_dwCurrentSlot + pRecord->dwTicks), *pRecord);
        return true;
    }

    // True when it was running.
    bool StopTimer(ZanTimerKey key) {
        ZanAutoLock lock(m_pLock);
        Record* pRecord = Find(key);
        return pRecord && Unlink(*pRecord);
    }

    bool IsTimerRunning(ZanTimerKey key) {
        ZanAutoLock lock(m_pLock);
        const Record* pRecord = Find(key);
        return pRecord && pRecord->pList;
    }

    uint32_t GetFreeCount() {
        ZanAutoLock lock(m_pLock);
        return m_dwFreeCount;
    }

    // Calls visit(slot, group, index in the group, record index, interval in milliseconds) for the
    // timers of dwSlots slots from the current one on. The visitor changes no timer.
    template <typename Visit>
    void ForEachTimer(uint32_t dwSlots, Visit visit) {
        ZanAutoLock lock(m_pLock);
        for (uint32_t i = 0; i < dwSlots; ++i) {
            const uint32_t dwSlot = (m_dwCurrentSlot + i) % kSlots;
            const Record* pFirst = SlotAt(dwSlot).pFirst;
            for (const Record* p = pFirst; p; p = p->pNext == pFirst ? nullptr : p->pNext) {
                const bool bGrouped = p->key.bGroup != ZanTimerKey::kNoGroup;
                visit(dwSlot, p->key.bGroup, bGrouped ? p->key.dwIndex : 0, IndexOf(*p),
                      p->dwTicks * kTickMs);
            }
        }
    }

    // Lets the current slot stand for the present time.
    void AlignToClock() {
        const uint32_t dwTick = ReadTick();
        ZanAutoLock lock(m_pLock);
        m_dwOffset = m_dwCurrentSlot - dwTick;
    }

    // Expires what is due. A clock that went back, wrapped or jumped by more than kMaxCatchUpTicks
    // counts as having stood still. From one thread only, which does not hold the lock.
    void Poll() {
        const uint32_t dwTick = ReadTick();
        ZanAutoLock lock(m_pLock);
        const uint32_t dwFrom = m_dwCurrentSlot;
        uint32_t dwElapsed = (m_dwOffset + dwTick - dwFrom) % kSlots;
        if (dwElapsed > kMaxCatchUpTicks) {
            m_dwOffset = dwFrom - dwTick;
            dwElapsed = 0;
        }
        m_dwCurrentSlot = (dwFrom + dwElapsed) % kSlots;

        m_bPolling = true;
        for (uint32_t i = 0; i <= dwElapsed; ++i) {
            ExpireSlot(dwFrom + i);
        }
        m_bPolling = false;
        while (Record* pRecord = m_startedInPoll.pFirst) {
            Unlink(*pRecord);
            Append(SlotAt(m_dwCurrentSlot + pRecord->dwTicks), *pRecord);
        }
    }

protected:
    ~ZanTimer() = default;

private:
    struct Record;

    // A ring of records, oldest first. Zeroed memory is an empty one.
    struct List {
        Record* pFirst;
    };

    struct Record {
        List* pList = nullptr;  // Null unless the timer is running.
        Record* pPrevious = nullptr;
        Record* pNext = nullptr;  // in that list or, while the record is free, in the free list
        ZanTimerKey key;
        uint32_t dwTicks = 0;
        bool bAllocated = false;
        bool bRepeat = false;
        Notify notify{};
    };

    struct FreeMemory {
        void operator()(void* pMemory) const { std::free(pMemory); }
    };

    // kSlots divides 2^32, so sums of ticks may overflow without changing their slot.
    uint32_t ReadTick() { return static_cast<uint32_t>(GetClock() / kTickMs); }
    List& SlotAt(uint32_t dwTick) { return m_slots[dwTick % kSlots]; }

    uint32_t IndexOf(const Record& record) const {
        return static_cast<uint32_t>(&record - m_records.data());
    }

    Record* Find(ZanTimerKey key) {
        if (key.bGroup < kMaxGroups) {
            const std::vector<Record*>& group = m_groups[key.bGroup];
            return key.dwIndex < group.size() ? group[key.dwIndex] : nullptr;
        }
        if (key.dwIndex >= m_records.size()) return nullptr;
        Record& record = m_records[key.dwIndex];
        return record.bAllocated && record.key.bGroup == key.bGroup ? &record : nullptr;
    }

    Record& TakeRecord() {
        Record& record =
            m_pFree ? *std::exchange(m_pFree, m_pFree->pNext) : m_records.emplace_back();
        record.bAllocated = true;
        record.key = {.dwIndex = IndexOf(record)};
        --m_dwFreeCount;
        return record;
    }

    void FreeRecord(Record& record) {
        Unlink(record);
        record.bAllocated = false;
        record.pNext = std::exchange(m_pFree, &record);
        ++m_dwFreeCount;
    }

    static void Append(List& list, Record& record) {
        record.pList = &list;
        if (!list.pFirst) {
            list.pFirst = record.pPrevious = record.pNext = &record;
            return;
        }
        record.pNext = list.pFirst;
        record.pPrevious = std::exchange(list.pFirst->pPrevious, &record);
        record.pPrevious->pNext = &record;
    }

    // False when it was in no list.
    static bool Unlink(Record& record) {
        List* pList = std::exchange(record.pList, nullptr);
        if (!pList) return false;
        record.pPrevious->pNext = record.pNext;
        record.pNext->pPrevious = record.pPrevious;
        if (pList->pFirst == &record) {
            pList->pFirst = record.pNext == &record ? nullptr : record.pNext;
        }
        return true;
    }

    void ExpireSlot(uint32_t dwSlot) {
        while (Record* pRecord = SlotAt(dwSlot).pFirst) {
            Unlink(*pRecord);
            if (pRecord->bRepeat) Append(SlotAt(dwSlot + pRecord->dwTicks), *pRecord);
            Expire(pRecord->key, pRecord->notify);
        }
    }

    // Takes copies, since the timer may be started again or freed meanwhile.
    void Expire(ZanTimerKey key, Notify notify) {
        const ZanAutoUnlock unlock(MayBlock(notify) ? m_pLock : nullptr);
        m_onExpiry(key.bGroup, key.dwIndex, &notify);
    }

    const ExpiryHandler m_onExpiry;
    ZanLock* const m_pLock;

    // All guarded by m_pLock.
    std::unique_ptr<List[], FreeMemory> m_slots;
    std::vector<Record> m_records;  // those ever used; never beyond its capacity, so they stay put
    std::array<std::vector<Record*>, kMaxGroups> m_groups;
    Record* m_pFree = nullptr;
    uint32_t m_dwFreeCount = kMaxTimers;
    uint32_t m_dwCurrentSlot = 0;  // the last one that was polled
    uint32_t m_dwOffset = 0;       // from the clock's ticks to slots

    // What is started during a poll waits here until it ends. In a slot that the poll has yet to
    // empty, a timer of no ticks would expire for ever, and one of nearly a full turn at once.
    List m_startedInPoll{};
    bool m_bPolling = false;
};
