#include "baselib/wmemoryallocator.h"

#include <limits>
#include <new>
#include <span>
#include <utility>

#include "baselib/nomemory.h"

namespace VIDIZAVO {

int32_t WBuffer::Release() {
    const int32_t nCount = DropRef();
    if (nCount != 0) return nCount;
    m_pNext = nullptr;
    m_userData = 0;
    m_dwLength = 0;
    m_dwOffset = 0;
    ResetRefCount();
    m_pOwner->GiveBack(this);
    return 0;
}

void WMemoryAllocator::SizeClass::Push(WBuffer* pBuffer) {
    WAutoLock classLock(&lock);
    pBuffer->m_pNextFree = std::exchange(pFreeHead, pBuffer);
}

BOOL WMemoryAllocator::Init(uint32_t dwSmallest, uint32_t dwLargest, uint32_t dwGrowCount) {
    Clear();
    if (dwSmallest == 0) return FALSE;
    m_scale = SizeScale(dwSmallest);
    m_dwLargest = dwLargest;
    m_dwGrowCount = dwGrowCount;

    const uint32_t dwClasses = m_scale.ClassesUpTo(dwLargest);
    if (dwClasses == 0) return FALSE;
    m_classes.reset(new (std::nothrow) SizeClass[dwClasses]);
    if (!m_classes) return FALSE;
    for (uint32_t i = 0; i < dwClasses; ++i) {
        m_classes[i].dwBufferSize = m_scale.SizeOf(i);
    }
    m_dwClasses = dwClasses;
    return TRUE;
}

BOOL WMemoryAllocator::Init(uint32_t dwSmallest, uint32_t dwLargest, uint32_t dwGrowCount,
                            uint32_t dwReadySize, uint32_t dwReadyCount) {
    if (!Init(dwSmallest, dwLargest, dwGrowCount)) return FALSE;
    SizeClass* pClass = FindClass(dwReadySize);
    if (dwReadyCount == 0 || (pClass && Grow(*pClass, dwReadyCount))) return TRUE;
    Clear();
    return FALSE;
}

WBuffer* WMemoryAllocator::Alloc(uint32_t dwSize) {
    SizeClass* pClass = dwSize <= m_dwLargest ? FindClass(dwSize) : nullptr;
    if (!pClass) return nullptr;
    WAutoLock classLock(&pClass->lock);
    if (!pClass->pFreeHead && !Grow(*pClass, m_dwGrowCount)) return nullptr;
    return std::exchange(pClass->pFreeHead, pClass->pFreeHead->m_pNextFree);
}

void WMemoryAllocator::Clear() {
    m_dwClasses = 0;
    m_classes.reset();
    WAutoLock lock(&m_lock);
    m_blocks.clear();
}

WMemoryAllocator::SizeClass* WMemoryAllocator::FindClass(uint32_t dwSize) {
    const uint32_t dwIndex = m_scale.ClassOf(dwSize);
    return dwIndex < m_dwClasses ? &m_classes[dwIndex] : nullptr;
}

bool WMemoryAllocator::Grow(SizeClass& sizeClass, uint32_t dwCount) {
    const size_t nSize = sizeClass.dwBufferSize;
    if (dwCount == 0 || dwCount > std::numeric_limits<size_t>::max() / nSize) return false;

    uint8_t* pData = nullptr;
    std::span<WBuffer> buffers;
    const bool bAllocated = TryToAllocate([&] {
        Block block{std::make_unique_for_overwrite<uint8_t[]>(dwCount * nSize), nullptr};
        block.buffers.reset(new WBuffer[dwCount]);
        pData = block.data.get();
        buffers = {block.buffers.get(), dwCount};
        WAutoLock lock(&m_lock);
        m_blocks.push_back(std::move(block));
    });
    if (!bAllocated) return false;
    for (WBuffer& buffer : buffers) {
        buffer.m_pData = std::exchange(pData, pData + nSize);
        buffer.m_dwCapacity = sizeClass.dwBufferSize;
        buffer.m_pOwner = this;
        sizeClass.Push(&buffer);
    }
    return true;
}

void WMemoryAllocator::GiveBack(WBuffer* pBuffer) {
    if (SizeClass* pClass = FindClass(pBuffer->GetCapacity())) pClass->Push(pBuffer);
}

}  // namespace VIDIZAVO
