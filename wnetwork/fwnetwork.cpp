/*
 * Answers IID_IWNetwork itself, leaves other interfaces to CFrameUnknown, and passes start and
 * stop on to the library, reducing the result of WNET_Init to a BOOL.
 */
#include "wnetwork/fwnetwork.h"

HRESULT CFWNetwork::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IWNetwork) return FRAMEWORKSDK::GetInterface(this, ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

BOOL CFWNetwork::Init(BOOL bTcp, BOOL bUdp, uint32_t dwMaxTcpSocks, uint32_t dwMaxUdpSocks,
                      uint32_t dwReserved) {
    return WNET_Init(bTcp, bUdp, dwMaxTcpSocks, dwMaxUdpSocks, dwReserved) == WNET_OK;
}

void CFWNetwork::Stop() {
    WNET_Release();
    m_nLoggerId = 0;
}
