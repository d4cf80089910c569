#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/msgring.h"

namespace VIDIZAVO {

// A bounded queue of record pointers whose consumer learns of new records by other means. It starts
// out open; a pooled owner closes it and opens it again for its next life. Safe from any thread.
template <typename T>
class SimpleMsgQueue : public MsgRing<T> {
public:
    static constexpr uint32_t kDefaultCapacity = 1000;

    SimpleMsgQueue() : SimpleMsgQueue(kDefaultCapacity) {}
    explicit SimpleMsgQueue(uint32_t dwCapacity) : MsgRing<T>(dwCapacity) {}

    // FALSE when closed, full or out of memory: the caller keeps the record, and *pCount is left
    // alone. Otherwise *pCount is the count with this record.
    [[nodiscard]] BOOL PushMsg(T* pRecord, unsigned* pCount = nullptr) {
        return this->Push(pRecord, pCount);
    }

    // Never waits. Null when closed or empty; otherwise *pCount is the count that remains.
    [[nodiscard]] T* PopMsg(DWORD /*dwReserved*/ = 0, unsigned* pCount = nullptr) {
        return this->Pop(pCount);
    }

    // Copies the oldest record and leaves it queued. FALSE when closed or empty.
    [[nodiscard]] BOOL PeekMsg(T* pCopy) const { return this->CopyHead(pCopy); }

    void Open() { this->SetClosed(false); }

    // Records that are still queued stay, out of reach until Open.
    void Close() { this->SetClosed(true); }

    // Closes, then hands every queued record to dispose(T*), oldest first and outside the lock.
    template <typename Dispose>
    void Close(Dispose&& dispose) {
        this->CloseAndDrain(dispose);
    }

    // Two words for the owner. The queue does not look at them.
    void* GetUserData() const { return m_pUserData; }
    void SetUserData(void* pUserData) { m_pUserData = pUserData; }
    bool GetUserFlag() const { return m_bUserFlag; }
    bool ExchangeUserFlag(bool bFlag) { return m_bUserFlag.exchange(bFlag); }

private:
    std::atomic<void*> m_pUserData = nullptr;
    std::atomic<bool> m_bUserFlag = false;
};

}  // namespace VIDIZAVO
