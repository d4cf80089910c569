#include "platform/linux/handles.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/linux/cacheline.h"
#include "platform/linux/immortal.h"
#include "platform/linux/sync.h"

namespace platform {

// A cache line each, so that threads which use different handles do not slow each other.
struct alignas(kCacheLineSize) HandleSlot {
    // The generation in the upper half; below it the open bit and the number of references.
    std::atomic<uint64_t> state{0};
    KernelObject* pObject = nullptr;  // Constant while the slot is open or referenced.
    HandleSlot* pNextFree = nullptr;  // Guarded by the table's lock.
    uint32_t dwIndex = 0;
};

namespace {

constexpr uint64_t kNextGeneration = uint64_t{1} << 32;
constexpr uint64_t kGenerationMask = ~(kNextGeneration - 1);
constexpr uint64_t kOpen = uint64_t{1} << 31;
constexpr uint64_t kReferenceMask = kOpen - 1;

// Slots come in chunks that never move and are never freed, which lets a lookup go without a lock.
class HandleTable {
public:
    HandleSlot* Find(uint32_t dwIndex) const {
        if (dwIndex >= kMaxSlots) return nullptr;
        HandleSlot* pChunk = m_chunks[dwIndex / kChunkSlots].load(std::memory_order_acquire);
        return pChunk ? &pChunk[dwIndex % kChunkSlots] : nullptr;
    }

    HandleSlot* Take() {
        const std::lock_guard lock(m_lock);
        if (m_pFree) return std::exchange(m_pFree, m_pFree->pNextFree);
        if (m_dwNextIndex == kMaxSlots) return nullptr;
        if (!Find(m_dwNextIndex)) {
            m_chunks[m_dwNextIndex / kChunkSlots] = new (std::nothrow) HandleSlot[kChunkSlots];
        }
        HandleSlot* pSlot = Find(m_dwNextIndex);
        if (pSlot) pSlot->dwIndex = m_dwNextIndex++;
        return pSlot;
    }

    void Recycle(HandleSlot* pSlot) {
        // Outside the lock: a destructor may close handles of its own.
        delete std::exchange(pSlot->pObject, nullptr);
        const std::lock_guard lock(m_lock);
        pSlot->pNextFree = std::exchange(m_pFree, pSlot);
    }

    size_t CountOpen() {
        const std::lock_guard lock(m_lock);
        size_t nOpen = 0;
        for (uint32_t dwIndex = kFirstIndex; dwIndex < m_dwNextIndex; ++dwIndex) {
            if (Find(dwIndex)->state & kOpen) ++nOpen;
        }
        return nOpen;
    }

private:
    static constexpr uint32_t kChunkSlots = 1024;
    static constexpr uint32_t kMaxSlots = 1 << 22;
    static constexpr uint32_t kFirstIndex = 1;  // So that no handle is null.

    std::array<std::atomic<HandleSlot*>, kMaxSlots / kChunkSlots> m_chunks{};
    std::mutex m_lock;
    HandleSlot* m_pFree = nullptr;         // Guarded by m_lock.
    uint32_t m_dwNextIndex = kFirstIndex;  // Guarded by m_lock.
};

// Changes the state of the handle's slot and returns the slot, unless the handle is not open.
template <typename Change>
HandleSlot* ChangeIfOpen(HANDLE hObject, Change change) {
    const auto value = reinterpret_cast<uint64_t>(hObject);
    HandleSlot* pSlot = Immortal<HandleTable>().Find(static_cast<uint32_t>(value));
    if (!pSlot) return nullptr;
    uint64_t state = pSlot->state.load(std::memory_order_relaxed);
    do {
        if ((state & ~kReferenceMask) != ((value & kGenerationMask) | kOpen)) return nullptr;
    } while (!pSlot->state.compare_exchange_weak(state, change(state), std::memory_order_acq_rel,
                                                 std::memory_order_relaxed));
    return pSlot;
}

void DropReference(HandleSlot* pSlot) {
    const uint64_t state = pSlot->state.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if ((state & ~kGenerationMask) == 0) Immortal<HandleTable>().Recycle(pSlot);
}

}  // namespace

HANDLE AddHandle(std::unique_ptr<KernelObject> pObject) {
    HandleSlot* pSlot = Immortal<HandleTable>().Take();
    if (!pSlot) return Fail<HANDLE>(ERROR_NOT_ENOUGH_MEMORY);
    pSlot->pObject = pObject.release();
    const uint64_t generation = pSlot->state.load(std::memory_order_relaxed) + kNextGeneration;
    // The open handle counts as a reference.
    pSlot->state.store(generation | kOpen | 1, std::memory_order_release);
    return reinterpret_cast<HANDLE>(generation | pSlot->dwIndex);
}

bool RemoveHandle(HANDLE hObject) {
    HandleSlot* pSlot = ChangeIfOpen(hObject, [](uint64_t state) { return state & ~kOpen; });
    if (pSlot) DropReference(pSlot);
    return pSlot != nullptr;
}

size_t CountOpenHandles() {
    return Immortal<HandleTable>().CountOpen();
}

AnyObjectRef::AnyObjectRef(HANDLE hObject)
    : m_pSlot(ChangeIfOpen(hObject, [](uint64_t state) { return state + 1; })) {}

KernelObject* AnyObjectRef::Get() const {
    return m_pSlot ? m_pSlot->pObject : nullptr;
}

void AnyObjectRef::Release() {
    DropReference(m_pSlot);
}

}  // namespace platform

BOOL CloseHandle(HANDLE hObject) {
    const platform::AnyObjectRef object(hObject);
    if (object.Get() && object.Get()->ClosesWithCloseHandle() && platform::RemoveHandle(hObject)) {
        return TRUE;
    }
    return platform::Fail(ERROR_INVALID_HANDLE);
}
