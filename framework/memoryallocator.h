#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "baselib/sizescale.h"
#include "baselib/wlock.h"
#include "framework/wbuffer.h"
#include "kestrum/frameunknown.h"
#include "kestrum/memory.h"

// The framework's buffer pool. A size class grows by blocks and keeps them until Clear. Alloc is
// safe from any thread; Init and Clear need the allocator to themselves, with every buffer
// released.
class CMemoryAllocator final : public IMemoryAllocator, public FRAMEWORKSDK::CFrameUnknown {
public:
    explicit CMemoryAllocator(IUnknown* pOuter) : CFrameUnknown(L"MemoryAllocator", pOuter) {}

    // The alignment, rounded down to a power of two, is the size of the smallest class. FALSE, with
    // no classes left, when the top class would not fit 32 bits or when there is no memory.
    BOOL Init(uint32_t dwAlignment, uint32_t dwLargest, uint32_t dwGrowCount);

    // Also makes dwReadyCount buffers for requests of dwReadySize bytes, and fails if it cannot.
    BOOL Init(uint32_t dwAlignment, uint32_t dwLargest, uint32_t dwGrowCount, uint32_t dwReadySize,
              uint32_t dwReadyCount);

    void Clear();

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    HRESULT Alloc(uint32_t dwSize, IWBuffer** ppBuffer) override;

private:
    friend class CWBuffer;

    static constexpr uint32_t kDefaultLargest = 0x40000;

    struct Block {
        std::unique_ptr<uint8_t[]> data;
        std::unique_ptr<CWBuffer[]> buffers;
    };

    struct SizeClass {
        VIDIZAVO::WLock lock;
        CWBuffer* pFreeHead = nullptr;  // Guarded by lock.
        std::vector<Block> blocks;      // Guarded by lock.
    };

    CWBuffer* TakeBuffer(uint32_t dwClass, uint32_t dwGrowCount);
    void ReturnBuffer(CWBuffer* pBuffer);

    // The caller holds the class's lock, or has the allocator to itself.
    bool Grow(uint32_t dwClass, uint32_t dwCount);

    // Constant between Init and Clear.
    VIDIZAVO::SizeScale m_scale;
    uint32_t m_dwLargest = kDefaultLargest;
    uint32_t m_dwGrowCount = 0;
    uint32_t m_dwClasses = 0;
    std::unique_ptr<SizeClass[]> m_classes;
};
