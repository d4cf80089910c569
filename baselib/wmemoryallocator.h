// Reference-counted byte buffers and their pool.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/sizescale.h"
#include "baselib/wbaseobject.h"
#include "baselib/wlock.h"
#include "kestrum/refptr.h"

namespace VIDIZAVO {

class WMemoryAllocator;

// The last Release, on any thread, gives the buffer back to its allocator. The bytes and the public
// fields are guarded by whoever holds the buffer.
class WBuffer final : public WBaseObject {
public:
    int32_t Release() override;

    // Constant. The bytes are as the previous holder left them.
    uint8_t* GetData() const { return m_pData; }
    uint32_t GetCapacity() const { return m_dwCapacity; }

    // Zero when the buffer is handed out.
    WBuffer* m_pNext = nullptr;  // for the holder's own list
    uintptr_t m_userData = 0;
    uint32_t m_dwLength = 0;  // bytes in use
    uint32_t m_dwOffset = 0;  // bytes of those that were consumed or sent

    // Passes from one holder to the next.
    uintptr_t m_lastingUserData = 0;

private:
    friend class WMemoryAllocator;

    WBuffer() = default;

    uint8_t* m_pData = nullptr;
    uint32_t m_dwCapacity = 0;
    WMemoryAllocator* m_pOwner = nullptr;
    WBuffer* m_pNextFree = nullptr;  // Guarded by the size class's lock.
};

// Serves buffers in size classes that are powers of two. A class grows by blocks and keeps them
// until Clear. Alloc is safe from any thread; Init and Clear need the allocator to themselves, with
// every buffer released.
//
// Lock order: a class's lock, then m_lock.
class WMemoryAllocator {
public:
    // dwSmallest is rounded down to a power of two. FALSE, with no classes left, when it is 0, when
    // the top class would not fit 32 bits, or when there is no memory.
    BOOL Init(uint32_t dwSmallest, uint32_t dwLargest, uint32_t dwGrowCount);

    // Also makes dwReadyCount buffers for requests of dwReadySize bytes, and fails if it cannot.
    BOOL Init(uint32_t dwSmallest, uint32_t dwLargest, uint32_t dwGrowCount, uint32_t dwReadySize,
              uint32_t dwReadyCount);

    // A buffer of at least dwSize bytes with one reference. Null before Init, above the largest
    // size and when there is no memory.
    [[nodiscard]] WBuffer* Alloc(uint32_t dwSize);
    [[nodiscard]] RefPtr<WBuffer> AllocOwned(uint32_t dwSize) {
        return RefPtr<WBuffer>::Adopt(Alloc(dwSize));
    }

    void Clear();

private:
    friend class WBuffer;

    struct SizeClass {
        WLock lock;
        WBuffer* pFreeHead = nullptr;  // Guarded by lock.
        uint32_t dwBufferSize = 0;

        void Push(WBuffer* pBuffer);
    };

    struct Block {
        std::unique_ptr<uint8_t[]> data;
        std::unique_ptr<WBuffer[]> buffers;
    };

    SizeClass* FindClass(uint32_t dwSize);
    bool Grow(SizeClass& sizeClass, uint32_t dwCount);
    void GiveBack(WBuffer* pBuffer);

    // Constant between Init and Clear.
    SizeScale m_scale;
    uint32_t m_dwLargest = 0;
    uint32_t m_dwGrowCount = 0;
    uint32_t m_dwClasses = 0;
    std::unique_ptr<SizeClass[]> m_classes;

    WLock m_lock;
    std::vector<Block> m_blocks;  // Guarded by m_lock.
};

}  // namespace VIDIZAVO
