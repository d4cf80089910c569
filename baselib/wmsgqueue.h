#pragma once

#include <atomic>
#include <cstdint>
#include <iterator>

#include "baselib/msgring.h"
#include "baselib/welementallocator.h"
#include "baselib/whandle.h"
#include "baselib/wlock.h"

namespace VIDIZAVO {

// A bounded queue of record pointers for any number of producers and one consumer that waits.
template <typename T>
class WMsgQueue : public MsgRing<T> {
public:
    explicit WMsgQueue(uint32_t dwCapacity)
        : MsgRing<T>(dwCapacity), m_items(0, static_cast<int32_t>(dwCapacity)) {}
    ~WMsgQueue() { Close(); }

    // Where Close puts the records that are still queued. The pool must outlive the queue.
    void SetReturnPool(WElementAllocator<T>* pPool) { m_pReturnPool = pPool; }

    // Never waits. FALSE when closed, full or out of memory: the caller keeps the record.
    // Otherwise *pCount is the count with this record.
    [[nodiscard]] BOOL PushMsg(T* pRecord, unsigned* pCount = nullptr) {
        if (!this->Push(pRecord, pCount)) return FALSE;
        m_items.Release();
        return TRUE;
    }

    // Null when the time runs out or the queue is closed.
    [[nodiscard]] T* PopMsg(DWORD dwMilliseconds) {
        const HANDLE handles[] = {m_items.GetHandle(), m_closedEvent.GetHandle()};
        const DWORD dwWait =
            WaitForMultipleObjects(std::size(handles), handles, FALSE, dwMilliseconds);
        return dwWait == WAIT_OBJECT_0 ? this->Pop(nullptr) : nullptr;
    }

    // For good. Empties the queue and wakes the consumer.
    void Close() {
        this->CloseAndDrain([pPool = m_pReturnPool.load()](T* pRecord) {
            if (pPool) pPool->Free(pRecord);
        });
        m_closedEvent.Set();
    }

private:
    WSemaphore m_items;
    WEvent m_closedEvent{WEvent::kManualReset};
    std::atomic<WElementAllocator<T>*> m_pReturnPool = nullptr;
};

}  // namespace VIDIZAVO
