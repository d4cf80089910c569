#include "wnetwork/globalconfig.h"

#include <utility>

#include "baselib/nomemory.h"
#include "baselib/wlock.h"
#include "baselib/wtimermanager.h"
#include "platform/network.h"

namespace WNET_NETWORK {
namespace {

using VIDIZAVO::WAutoLock;

constexpr uint32_t kSmallestBuffer = 256;
constexpr uint32_t kLargestBuffer = 0x20000;
constexpr uint32_t kPoolGrowCount = 10;
constexpr uint32_t kTimerIntervalMs = 10000;

// Plain pointers, so that a process that exits without Release joins no thread in a destructor.
VIDIZAVO::WMemoryAllocator* g_pBufferPool = nullptr;
VIDIZAVO::WElementAllocator<WNET_EVENT2>* g_pEventPool = nullptr;
VIDIZAVO::WTimerManager* g_pTimers = nullptr;
bool g_bInitialized = false;
// The library's own start of the socket library, given back by Release: a host that loads and
// unloads the library leaves no start behind.
bool g_bSocketsStarted = false;

VIDIZAVO::WLock g_proxyLock;
WNET_PROXY_INFO g_proxy;  // Guarded by g_proxyLock.

uint32_t CreateServices() {
    if (!platform::StartSocketLibrary()) return WNET_ERR_FAIL;
    g_bSocketsStarted = true;

    g_pBufferPool = new VIDIZAVO::WMemoryAllocator;
    if (!g_pBufferPool->Init(kSmallestBuffer, kLargestBuffer, kPoolGrowCount)) return WNET_ERR_FAIL;
    WNET_LOG("CGlobalConfig::Initialized memory allocator.\n");

    g_pEventPool = new VIDIZAVO::WElementAllocator<WNET_EVENT2>(kPoolGrowCount);
    WNET_LOG("CGlobalConfig::Initialized net event allocator.\n");

    g_pTimers = new VIDIZAVO::WTimerManager(kTimerIntervalMs, kTimerIntervalMs);
    if (!g_pTimers->Start(FALSE)) return WNET_ERR_FAIL;
    WNET_LOG("CGlobalConfig::Started timer manager.\n");
    return WNET_OK;
}

void DeleteServices() {
    if (std::exchange(g_bSocketsStarted, false)) platform::StopSocketLibrary();
    if (g_pBufferPool) {
        delete std::exchange(g_pBufferPool, nullptr);
        WNET_LOG("CGlobalConfig::Cleared memory allocator.\n");
    }
    if (g_pTimers) {
        g_pTimers->Stop();
        delete std::exchange(g_pTimers, nullptr);
        WNET_LOG("CGlobalConfig::Stoped timer manager.\n");
    }
    if (g_pEventPool) {
        delete std::exchange(g_pEventPool, nullptr);
        WNET_LOG("CGlobalConfig::Cleared net event allocator.\n");
    }
}

void ClearProxy() {
    const WNET_PROXY_INFO none;
    CGlobalConfig::SetProxy(&none);
}

}  // namespace

uint32_t CGlobalConfig::Init(uint32_t /*dwReserved1*/, uint32_t /*dwReserved2*/) {
    if (g_bInitialized) return WNET_OK;
    const auto dwResult = VIDIZAVO::UnlessOutOfMemory<uint32_t>(WNET_ERR_NO_MEMORY, CreateServices);
    if (dwResult != WNET_OK) {
        DeleteServices();
        return dwResult;
    }
    ClearProxy();
    g_bInitialized = true;
    return WNET_OK;
}

uint32_t CGlobalConfig::Release() {
    DeleteServices();
    m_pLogMgr = nullptr;
    m_nLoggerId = 0;
    ClearProxy();
    g_bInitialized = false;
    return WNET_OK;
}

VIDIZAVO::WMemoryAllocator* CGlobalConfig::BufferPool() {
    return g_pBufferPool;
}

VIDIZAVO::WElementAllocator<WNET_EVENT2>* CGlobalConfig::EventPool() {
    return g_pEventPool;
}

VIDIZAVO::ITimerManager* CGlobalConfig::Timers() {
    return g_pTimers;
}

WNET_PROXY_INFO CGlobalConfig::GetProxy() {
    WAutoLock lock(&g_proxyLock);
    return g_proxy;
}

void CGlobalConfig::SetProxy(const WNET_PROXY_INFO* pProxy) {
    WAutoLock lock(&g_proxyLock);
    if (pProxy) {
        g_proxy = *pProxy;
    } else {
        g_proxy.type = WNET_PROXY_NONE;
    }
}

}  // namespace WNET_NETWORK
