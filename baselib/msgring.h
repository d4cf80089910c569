#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "baselib/wlock.h"

namespace VIDIZAVO {

// What both message queues are made of: a bounded ring of pointers, first in, first out, that can
// be closed. It never owns the records. Safe from any thread.
//
// Most queues are idle, so the slots are allocated by the first push and left uninitialised, and an
// emptied ring starts again at its first slot: only as much memory is touched as a backlog needs.
template <typename T>
class MsgRing {
public:
    uint32_t GetCapacity() const { return m_dwCapacity; }
    uint32_t GetCount() const { return m_dwCount.load(std::memory_order_acquire); }
    bool IsFull() const { return GetCount() >= m_dwCapacity; }
    bool IsClosed() const { return m_bClosed; }

protected:
    explicit MsgRing(uint32_t dwCapacity) : m_dwCapacity(dwCapacity) {}
    ~MsgRing() = default;

    bool Push(T* pRecord, unsigned* pCount) {
        WAutoLock lock(&m_lock);
        if (IsClosed() || IsFull()) return false;
        if (!m_slots) m_slots.reset(new (std::nothrow) T*[m_dwCapacity]);
        if (!m_slots) return false;
        m_slots[Wrap(m_dwHead + GetCount())] = pRecord;
        SetCount(GetCount() + 1, pCount);
        return true;
    }

    T* Pop(unsigned* pCount) {
        WAutoLock lock(&m_lock);
        return IsClosed() ? nullptr : TakeHead(pCount);
    }

    bool CopyHead(T* pCopy) const {
        WAutoLock lock(&m_lock);
        if (IsClosed() || GetCount() == 0) return false;
        *pCopy = *m_slots[m_dwHead];
        return true;
    }

    void SetClosed(bool bClosed) {
        WAutoLock lock(&m_lock);
        m_bClosed = bClosed;
    }

    // Closes first, so that no push can slip in behind the last record.
    template <typename Dispose>
    void CloseAndDrain(Dispose&& dispose) {
        SetClosed(true);
        while (T* pRecord = TakeLeftOver()) {
            dispose(pRecord);
        }
    }

private:
    uint32_t Wrap(uint32_t dwIndex) const {
        return dwIndex < m_dwCapacity ? dwIndex : dwIndex - m_dwCapacity;
    }

    void SetCount(uint32_t dwCount, unsigned* pCount) {
        m_dwCount.store(dwCount, std::memory_order_release);
        if (pCount) *pCount = dwCount;
    }

    T* TakeHead(unsigned* pCount) {
        if (GetCount() == 0) return nullptr;
        T* pRecord = m_slots[m_dwHead];
        SetCount(GetCount() - 1, pCount);
        m_dwHead = GetCount() == 0 ? 0 : Wrap(m_dwHead + 1);
        return pRecord;
    }

    T* TakeLeftOver() {
        WAutoLock lock(&m_lock);
        return TakeHead(nullptr);
    }

    const uint32_t m_dwCapacity;
    mutable WLock m_lock;
    std::unique_ptr<T*[]> m_slots;        // Guarded by m_lock.
    uint32_t m_dwHead = 0;                // Guarded by m_lock.
    std::atomic<uint32_t> m_dwCount = 0;  // Written under m_lock.
    std::atomic<bool> m_bClosed = false;  // Written under m_lock.
};

}  // namespace VIDIZAVO
