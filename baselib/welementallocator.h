// The pool of fixed records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "baselib/nomemory.h"
#include "baselib/wlock.h"

namespace VIDIZAVO {

template <typename T>
class WElementAllocator;

template <typename T>
struct PoolReturner {
    WElementAllocator<T>* pPool = nullptr;

    void operator()(T* pRecord) const { pPool->Free(pRecord); }
};

// Owns a pooled record and gives it back. The pool must outlive it.
template <typename T>
using PoolPtr = std::unique_ptr<T, PoolReturner<T>>;

// Grows by whole blocks and keeps its memory until FreeAll. Safe from any thread.
//
// A record is default-initialised, under the pool's lock, when it is first handed out; until then
// its memory is not touched. It is destroyed only by FreeAll, so it comes back as its last user
// left it. Records that were never used go out first, then the one that has been free longest.
template <typename T>
class WElementAllocator {
public:
    explicit WElementAllocator(uint32_t dwGrowCount) : m_dwGrowCount(dwGrowCount) {}
    ~WElementAllocator() { FreeAll(); }

    // Null when there is no memory.
    [[nodiscard]] T* Alloc() {
        WAutoLock lock(&m_lock);
        if (m_nUnused == 0) {
            if (m_pFreeHead) return TakeFree();
            if (!Grow(m_dwGrowCount)) return nullptr;
        }
        return TakeUnused();
    }

    [[nodiscard]] PoolPtr<T> AllocOwned() { return Adopt(Alloc()); }

    // Takes over a record of this pool, such as one that was popped from a queue. Null is allowed.
    [[nodiscard]] PoolPtr<T> Adopt(T* pRecord) { return PoolPtr<T>(pRecord, {this}); }

    // Gives back a record of this pool, once. Null is ignored.
    void Free(T* pRecord) {
        if (!pRecord) return;
        auto* pElement = reinterpret_cast<Element*>(pRecord);
        WAutoLock lock(&m_lock);
        pElement->pNextFree = nullptr;
        (m_pFreeTail ? m_pFreeTail->pNextFree : m_pFreeHead) = pElement;
        m_pFreeTail = pElement;
    }

    // Adds a block, whose records go out next, from its end to its start.
    BOOL Grow(uint32_t dwCount) {
        if (dwCount == 0) return FALSE;
        WAutoLock lock(&m_lock);
        const bool bAllocated = TryToAllocate([&] {
            m_blocks.push_back(
                {std::make_unique_for_overwrite<Element[]>(dwCount), dwCount, dwCount});
        });
        if (!bAllocated) return FALSE;
        m_nUnused += dwCount;
        return TRUE;
    }

    // Destroys every record, also those that were not given back. The pool can be used again.
    void FreeAll() {
        WAutoLock lock(&m_lock);
        for (Block& block : m_blocks) {
            for (uint32_t i = block.dwUnused; i < block.dwCount; ++i) {
                std::destroy_at(block.elements[i].GetRecord());
            }
        }
        m_blocks.clear();
        m_nUnused = 0;
        m_pFreeHead = m_pFreeTail = nullptr;
    }

private:
    struct Element {
        alignas(T) std::byte storage[sizeof(T)];
        Element* pNextFree;

        T* GetRecord() { return std::launder(reinterpret_cast<T*>(storage)); }
    };

    struct Block {
        std::unique_ptr<Element[]> elements;
        uint32_t dwCount;
        uint32_t dwUnused;  // This many elements at the start hold no record yet.
    };

    T* TakeFree() {
        Element* pElement = m_pFreeHead;
        m_pFreeHead = pElement->pNextFree;
        if (!m_pFreeHead) m_pFreeTail = nullptr;
        return pElement->GetRecord();
    }

    T* TakeUnused() {
        auto block = m_blocks.rbegin();
        while (block->dwUnused == 0) {
            ++block;
        }
        return UnlessOutOfMemory<T*>(nullptr, [&] {
            T* pRecord = ::new (block->elements[block->dwUnused - 1].storage) T;
            --block->dwUnused;
            --m_nUnused;
            return pRecord;
        });
    }

    const uint32_t m_dwGrowCount;
    WLock m_lock;
    std::vector<Block> m_blocks;     // Guarded by m_lock.
    size_t m_nUnused = 0;            // Guarded by m_lock. The sum over all blocks.
    Element* m_pFreeHead = nullptr;  // Guarded by m_lock.
    Element* m_pFreeTail = nullptr;  // Guarded by m_lock.
};

}  // namespace VIDIZAVO
