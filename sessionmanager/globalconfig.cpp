#include "sessionmanager/globalconfig.h"

#include <utility>

#include "baselib/nomemory.h"
#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;

void SessionEventReturner::operator()(SESSION_EVENT2* pEvent) const {
    pConfig->FreeSessionEvent(pEvent);
}

HRESULT CGlobalConfig::Init(IUnknown* pFramework, BOOL bRunServer,
                            IMapUdpSocketManager* pMapUdpSockets) {
    if (!pFramework) return E_POINTER;
    const std::pair<const IID&, void**> queries[] = {
        {IID_IWNetwork, m_pNetwork.ReceiveVoid()},
        {IID_IMemoryAllocator, m_pAllocator.ReceiveVoid()},
        {IID_ITimerAllocator, m_pTimerAllocator.ReceiveVoid()},
        {IID_IConfigCenter, m_pConfigCenter.ReceiveVoid()},
        {IID_IPvTimerManager, m_pTimerManager.ReceiveVoid()},
    };
    for (const auto& [iid, ppv] : queries) {
        if (const HRESULT hr = pFramework->QueryInterface(iid, ppv); FAILED(hr)) return hr;
    }

    m_pNetEventOwner = Network();
    m_pMapUdpSockets = pMapUdpSockets;
    m_writer.Init(Network(), Allocator());
    m_bRunServer = bRunServer != FALSE;
    return RenewSelector() ? S_OK : E_OUTOFMEMORY;
}

void CGlobalConfig::Uninit() {
    StopSelector();
    SetSelector(nullptr);
    m_writer.Uninit();
    m_pMapUdpSockets = nullptr;
    m_pNetwork.Reset();
    m_pAllocator.Reset();
    m_pTimerAllocator.Reset();
    m_pConfigCenter.Reset();
    m_pTimerManager.Reset();
}

std::shared_ptr<CServerSelector> CGlobalConfig::Selector() const {
    WAutoLock lock(&m_selectorLock);
    return m_pSelector;
}

std::shared_ptr<CServerSelector> CGlobalConfig::SelectorAfterReset() const {
    WAutoLock lock(&m_renewLock);
    return Selector();
}

void CGlobalConfig::StopSelector() {
    WAutoLock lock(&m_renewLock);
    if (const auto pSelector = Selector()) pSelector->Uninit();
}

void CGlobalConfig::ResetNetWorkProbe() {
    SESSION_INFO("ResetNetWorkProbe.");
    RenewSelector();
}

bool CGlobalConfig::RenewSelector() {
    WAutoLock lock(&m_renewLock);
    // First, so that the next one can have its port.
    StopSelector();
    return VIDIZAVO::TryToAllocate([this] {
        auto pSelector = std::make_shared<CServerSelector>();
        pSelector->Init(Network(), &m_writer, ConfigCenter(), this);
        // One that could not start still answers, without pings.
        pSelector->Start();
        SetSelector(std::move(pSelector));
    });
}

void CGlobalConfig::SetSelector(std::shared_ptr<CServerSelector> pSelector) {
    WAutoLock lock(&m_selectorLock);
    // The old one ends with the argument, outside the lock.
    m_pSelector.swap(pSelector);
}

SessionEventPtr CGlobalConfig::AllocSessionEvent() {
    SessionEventPtr event(m_eventPool.Alloc(), {this});
    if (event) *event = {};
    return event;
}

void CGlobalConfig::FreeSessionEvent(SESSION_EVENT2* pEvent) {
    if (!pEvent) return;
    if (IWBuffer* pBuffer = std::exchange(pEvent->pBuffer, nullptr)) pBuffer->Release();
    if (WNET_EVENT* pNetEvent = std::exchange(pEvent->pNetEvent, nullptr)) {
        NetEventReturner{m_pNetEventOwner}(pNetEvent);
    }
    m_eventPool.Free(pEvent);
}
