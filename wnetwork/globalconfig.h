// What the whole network library shares.
#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/itimer.h"
#include "baselib/welementallocator.h"
#include "baselib/wmemoryallocator.h"
#include "kestrum/logging.h"
#include "kestrum/network.h"

namespace WNET_NETWORK {

// The pooled form of an event. The pool adds the link.
struct WNET_EVENT2 : WNET_EVENT {};

// Init and Release overlap no other use of the library; everything else is thread-safe.
class CGlobalConfig {
public:
    // A failure leaves nothing behind. Does nothing while initialised.
    static uint32_t Init(uint32_t dwReserved1 = 0, uint32_t dwReserved2 = 0);
    static uint32_t Release();

    // Null while not initialised.
    static VIDIZAVO::WMemoryAllocator* BufferPool();
    static VIDIZAVO::WElementAllocator<WNET_EVENT2>* EventPool();
    static VIDIZAVO::ITimerManager* Timers();

    static WNET_PROXY_INFO GetProxy();
    // Null changes only the type, to WNET_PROXY_NONE.
    static void SetProxy(const WNET_PROXY_INFO* pProxy);

    // Both 0 while no logger is set.
    static inline std::atomic<Palvane::ILogMgr*> m_pLogMgr = nullptr;
    static inline std::atomic<int> m_nLoggerId = 0;
};

}  // namespace WNET_NETWORK

#define WNET_LOG_AT(nLevel, ...)                                                                  \
    KESTRUM_LOG(WNET_NETWORK::CGlobalConfig::m_pLogMgr, WNET_NETWORK::CGlobalConfig::m_nLoggerId, \
                nLevel, __VA_ARGS__)
#define WNET_LOG(...) WNET_LOG_AT(Palvane::LOG_LEVEL_INFO, __VA_ARGS__)
