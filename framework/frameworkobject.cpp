// The framework object's identity: the one outer object that answers for every component.
#include "framework/frameworkobject.h"

#include <algorithm>
#include <utility>

namespace {

template <typename Interface>
IUnknown* As(Interface& component) {
    return &component;
}

}  // namespace

CFrameWorkObject::~CFrameWorkObject() {
    ReleaseFrameWork();
}

HRESULT CFrameWorkObject::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    const std::pair<const IID&, IUnknown*> interfaces[] = {
        {IID_IComponentFactory, AsFactory()},
        {IID_ITimerAllocator, As<ITimerAllocator>(m_timerManager)},
        {IID_IMemoryAllocator, As<IMemoryAllocator>(m_memoryAllocator)},
        {IID_IWNetwork, As<IWNetwork>(m_network)},
        {IID_ILogCenter, As<ILogCenter>(m_logCenter)},
        {IID_IWLogAllocator, As<IWLogAllocator>(m_logAllocator)},
        {IID_IIPConfig, As<IIPConfig>(m_addrConfig)},
        {IID_IAddrConfig, As<IAddrConfig>(m_addrConfig)},
        {IID_IConfigCenter, As<IConfigCenter>(m_configCenter)},
        {IID_ISessionManager, As<ISessionManager>(m_sessionManager)},
        {IID_ISessionManager2, As<ISessionManager2>(m_sessionManager)},
        {IID_IMonitorAgent, As<IMonitorAgent>(m_monitorAgent)},
        {IID_IPvTimerManager, As<IPvTimerManager>(m_timerManager)},
        {IID_IUserDataCheckerAgent, As<IUserDataCheckerAgent>(m_userDataChecker)},
    };
    for (const auto& [knownId, pInterface] : interfaces) {
        if (iid == knownId) return FRAMEWORKSDK::GetInterface(pInterface, ppv);
    }
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

ULONG CFrameWorkObject::NonDelegatingRelease() {
    return std::max<ULONG>(DropReference(), 1);
}
