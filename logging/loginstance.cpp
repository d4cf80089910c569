// The process-wide state behind the free functions of logging/logmgr.h.
#include <new>

#include "logging/logmgr.h"
#include "logging/logplatform.h"
#include "logging/logwriterfactory.h"

namespace Palvane {
namespace {

// Plain pointers: no static destructor may join the threads of a manager that was never released.
LogMgr* g_pLogMgr = nullptr;                     // Guarded by CreationLock().
WinLogWriterFactory* g_pOwnedFactory = nullptr;  // Guarded by CreationLock().

// Never destroyed, since a host may release the library from a static destructor of its own.
VIDIZAVO::WLock* CreationLock() {
    alignas(VIDIZAVO::WLock) static std::byte s_storage[sizeof(VIDIZAVO::WLock)];
    static auto* const s_pLock = new (s_storage) VIDIZAVO::WLock;
    return s_pLock;
}

}  // namespace

ILogMgr* CreateLogMgr() {
    VIDIZAVO::WAutoLock lock(CreationLock());
    InitLogEnvironment();
    return CreateLogMgrInstance();
}

void ReleaseLogMgr() {
    VIDIZAVO::WAutoLock lock(CreationLock());
    DestroyLogMgrInstance();
    UninitLogEnvironment();
}

void InitLogEnvironment() {
    VIDIZAVO::WAutoLock lock(CreationLock());
    SetLogPlatform(&kSystemLogPlatform);
    if (!g_pOwnedFactory) g_pOwnedFactory = new (std::nothrow) WinLogWriterFactory;
}

void UninitLogEnvironment() {
    VIDIZAVO::WAutoLock lock(CreationLock());
    delete g_pOwnedFactory;
    g_pOwnedFactory = nullptr;
    SetLogPlatform(nullptr);
}

ILogMgr* CreateLogMgrInstance() {
    VIDIZAVO::WAutoLock lock(CreationLock());
    if (!g_pLogMgr) g_pLogMgr = new (std::nothrow) LogMgr;
    return g_pLogMgr;
}

void DestroyLogMgrInstance() {
    VIDIZAVO::WAutoLock lock(CreationLock());
    delete g_pLogMgr;
    g_pLogMgr = nullptr;
}

}  // namespace Palvane
