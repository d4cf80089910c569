#include "framework/memoryallocator.h"

#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "baselib/nomemory.h"
#include "framework/frameworklog.h"
#include "platform/memorystatus.h"

namespace {

// From this request size on, a class grows by one buffer at a time.
constexpr uint32_t kLargeRequest = 0x100000;

constexpr uint64_t kBytesPerKB = 1024;

void LogSystemMemory() {
    const auto memory = platform::QuerySystemMemory();
    if (!memory) {
        FRAMEWORK_LOG("Invoke GlobalMemoryStatusEx Failed!\n");
        return;
    }
    FRAMEWORK_LOG(
        "GlobalMemoryStatus:\nMemoryLoad: %ld %%\nTotalPhys: %I64d KB\nAvailPhys: %I64d KB\nTotalVirtual: %I64d KB\nAvailVirtual: %I64d KB\n",
        memory->dwLoadPercent, memory->nTotalPhysical / kBytesPerKB,
        memory->nAvailablePhysical / kBytesPerKB, memory->nTotalVirtual / kBytesPerKB,
        memory->nAvailableVirtual / kBytesPerKB);
}

void LogProcessMemory() {
    const auto memory = platform::QueryProcessMemory();
    if (!memory) {
        FRAMEWORK_LOG("Invoke GetProcessMemoryInfo Failed!\n");
        return;
    }
    FRAMEWORK_LOG(
        "ProcessMemoryInfo:\nWorkingSetSize: %I64d KB\nPeakWorkingSetSize: %I64d KB\nPagefileUsage: %I64d KB\nPeakPagefileUsage: %I64d KB\n",
        memory->nWorkingSet / kBytesPerKB, memory->nPeakWorkingSet / kBytesPerKB,
        memory->nCommitted / kBytesPerKB, memory->nPeakCommitted / kBytesPerKB);
}

// Asking the system costs far more than a growth, so it is asked only for lines that are written.
void LogMemoryStatus() {
    Palvane::ILogMgr* pLogMgr = g_FrameworkLogMgr;
    if (!pLogMgr || pLogMgr->GetLogLevel(g_FrameworkLoggerId) > Palvane::LOG_LEVEL_INFO) return;
    LogSystemMemory();
    LogProcessMemory();
}

}  // namespace

BOOL CMemoryAllocator::Init(uint32_t dwAlignment, uint32_t dwLargest, uint32_t dwGrowCount) {
    Clear();
    m_scale = VIDIZAVO::SizeScale(dwAlignment);
    m_dwLargest = dwLargest;
    m_dwGrowCount = dwGrowCount;

    const uint32_t dwClasses = m_scale.ClassesUpTo(dwLargest);
    if (dwClasses != 0) m_classes.reset(new (std::nothrow) SizeClass[dwClasses]);
    if (!m_classes) return FALSE;
    m_dwClasses = dwClasses;
    FRAMEWORK_LOG(
        "Int memory allocator,cbAlign = %d,MaxSize = %d,IncCount = %d,ArraySize = %d,Shift = %d.\n",
        dwAlignment, dwLargest, dwGrowCount, dwClasses, m_scale.GetShift());
    return TRUE;
}

BOOL CMemoryAllocator::Init(uint32_t dwAlignment, uint32_t dwLargest, uint32_t dwGrowCount,
                            uint32_t dwReadySize, uint32_t dwReadyCount) {
    if (!Init(dwAlignment, dwLargest, dwGrowCount)) return FALSE;
    const uint32_t dwClass = m_scale.ClassOf(dwReadySize);
    if (dwReadyCount == 0 || (dwClass < m_dwClasses && Grow(dwClass, dwReadyCount))) return TRUE;
    Clear();
    return FALSE;
}

void CMemoryAllocator::Clear() {
    m_dwClasses = 0;
    m_classes.reset();
}

HRESULT CMemoryAllocator::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IMemoryAllocator) return FRAMEWORKSDK::GetInterface(this, ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CMemoryAllocator::Alloc(uint32_t dwSize, IWBuffer** ppBuffer) {
    if (dwSize > m_dwLargest) {
        FRAMEWORK_LOG("Alloc memory failed,size %d out of maxsize %d.\n", dwSize, m_dwLargest);
        return E_OUTOFMEMORY;
    }
    if (!ppBuffer) return E_POINTER;
    if (m_dwClasses == 0) return E_OUTOFMEMORY;
    *ppBuffer = nullptr;
    const uint32_t dwClass = m_scale.ClassOf(dwSize);
    if (dwClass >= m_dwClasses) {
        FRAMEWORK_LOG("Alloc memory failed,array index %d out of array size %d.\n", dwClass,
                      m_dwClasses);
        return E_OUTOFMEMORY;
    }

    CWBuffer* pBuffer = TakeBuffer(dwClass, dwSize < kLargeRequest ? m_dwGrowCount : 1);
    if (!pBuffer) return E_OUTOFMEMORY;
    std::memset(pBuffer->m_pData, 0, pBuffer->m_dwSize);
    pBuffer->AddRef();
    *ppBuffer = pBuffer;
    return S_OK;
}

CWBuffer* CMemoryAllocator::TakeBuffer(uint32_t dwClass, uint32_t dwGrowCount) {
    SizeClass& sizeClass = m_classes[dwClass];
    VIDIZAVO::WAutoLock lock(&sizeClass.lock);
    if (!sizeClass.pFreeHead && !Grow(dwClass, dwGrowCount)) return nullptr;
    return std::exchange(sizeClass.pFreeHead, sizeClass.pFreeHead->m_pNextFree);
}

void CMemoryAllocator::ReturnBuffer(CWBuffer* pBuffer) {
    if (m_dwClasses == 0) return;
    SizeClass& sizeClass = m_classes[m_scale.ClassOf(pBuffer->m_dwSize)];
    VIDIZAVO::WAutoLock lock(&sizeClass.lock);
    pBuffer->m_pNextFree = std::exchange(sizeClass.pFreeHead, pBuffer);
}

bool CMemoryAllocator::Grow(uint32_t dwClass, uint32_t dwCount) {
    const uint32_t dwSize = m_scale.SizeOf(dwClass);
    if (dwCount == 0 || dwCount > std::numeric_limits<size_t>::max() / dwSize) return false;

    SizeClass& sizeClass = m_classes[dwClass];
    const bool bAllocated = VIDIZAVO::TryToAllocate([&] {
        LogMemoryStatus();
        auto data = std::make_unique_for_overwrite<uint8_t[]>(size_t{dwCount} * dwSize);
        auto buffers = std::make_unique<CWBuffer[]>(dwCount);
        sizeClass.blocks.push_back({std::move(data), std::move(buffers)});
    });
    if (!bAllocated) return false;
    const Block& block = sizeClass.blocks.back();
    uint8_t* pData = block.data.get();
    for (CWBuffer& buffer : std::span(block.buffers.get(), dwCount)) {
        buffer.m_pData = std::exchange(pData, pData + dwSize);
        buffer.m_dwSize = dwSize;
        buffer.m_pOwner = this;
        ReturnBuffer(&buffer);
    }
    return true;
}
