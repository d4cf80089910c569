/*
 * Presents the library's flat WNET_ functions as the IWNetwork interface. Each method passes its
 * arguments on unchanged and returns the library's result, so checks and error codes are the
 * library's own. The logger id is the one thing the class itself adds to the object. No handle
 * goes with the calls, so two instances would act on the same library, and Stop on one would end
 * the sockets of the other. Init comes before the socket calls, which otherwise return
 * WNET_ERR_NOT_INIT, 0 or null.
 */
#pragma once

#include <cstdint>

#include "kestrum/frameunknown.h"
#include "kestrum/network.h"
#include "wnetwork/wnetapi.h"

// The network library as a component. Init, Stop and the logger id belong to its owner.
class CFWNetwork final : public IWNetwork, public FRAMEWORKSDK::CFrameUnknown {
public:
    // pOuter is the controlling object when the component is aggregated, as usual in COM.
    explicit CFWNetwork(IUnknown* pOuter) : CFrameUnknown(L"WNetwork", pOuter) {}

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    // May be called again while running: a half that is already up stays as it is and the other is
    // added. If any part fails, everything is stopped, including what an earlier call had started.
    BOOL Init(BOOL bTcp, BOOL bUdp, uint32_t dwMaxTcpSocks, uint32_t dwMaxUdpSocks,
              uint32_t dwReserved = 0);
    // Also forgets the logger id.
    void Stop();

    // Stored for the owner to read back; it is not handed to the library.
    void SetLoggerId(int nLoggerId) { m_nLoggerId = nLoggerId; }
    int GetLoggerId() const { return m_nLoggerId; }

    // Null sets the type to none but keeps the other fields. Init and Stop clear the setting, and
    // a UDP socket is bound to what is set when it is created.
    uint32_t SetProxy(const WNET_PROXY_INFO* pProxy) override { return WNET_SetProxy(pProxy); }
    uint32_t TestProxy(const WNET_PROXY_INFO* pProxy, const char* pszHost,
                       uint16_t wPort) override {
        return WNET_TestProxy(pProxy, pszHost, wPort);
    }
    // Returns the listen's id, or 0 on failure; the create calls below do the same with theirs.
    uint32_t AddListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify) override {
        return WNET_AddListen(dwIP, wPort, pNotify);
    }
    uint32_t RemoveListen(uint32_t dwListen) override { return WNET_RemoveListen(dwListen); }
    uint32_t CreateTcpSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                           const NotifyInfo* pNotify, uint32_t dwUserData) override {
        return WNET_CreateTcpSock(dwIP, wPort, dwTimeoutMs, pNotify, dwUserData);
    }
    // Takes the id of a listen as well as that of a connection.
    uint32_t SetSockNotify(uint32_t dwSock, const NotifyInfo* pNotify) override {
        return WNET_SetSockNotify(dwSock, pNotify);
    }
    uint32_t PauseTcpRecv(uint32_t dwSock, BOOL bPause) override {
        return WNET_PauseTcpRecv(dwSock, bPause);
    }
    uint32_t SetTcpUserData(uint32_t dwSock, uint32_t dwUserData) override {
        return WNET_SetTcpUserData(dwSock, dwUserData);
    }
    uint32_t SendTcpData(uint32_t dwSock, const void* pData, uint32_t dwLength) override {
        return WNET_SendTcpData(dwSock, pData, dwLength);
    }
    // Returns null when no event is waiting. The caller owns the event and gives it back through
    // FreeTcpEvent.
    WNET_EVENT* PopupTcpMsg(uint32_t dwSock, uint32_t dwReserved) override {
        return WNET_PopupTcpMsg(dwSock, dwReserved);
    }
    // TCP and UDP events are the same kind and end in the same WNET_FreeEvent; null is accepted.
    uint32_t FreeTcpEvent(uint32_t dwReserved, WNET_EVENT* pEvent) override {
        return WNET_FreeEvent(dwReserved, pEvent);
    }
    uint32_t SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                        uint32_t* pdwLength) override {
        return WNET_SetSockOpt(dwSock, dwOption, pdwValue, pdwLength);
    }
    uint32_t GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                        uint32_t* pdwLength) override {
        return WNET_GetSockOpt(dwSock, dwOption, pdwValue, pdwLength);
    }
    // For connections; the id of a listen is refused and belongs to RemoveListen.
    uint32_t CloseTcpSock(uint32_t dwSock) override { return WNET_CloseTcpSock(dwSock); }
    uint32_t CreateUdpSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                           const NotifyInfo* pNotify, uint32_t dwUserData) override {
        return WNET_CreateUdpSock(dwIP, wPort, bAsyncSend, pNotify, dwUserData);
    }
    uint32_t SetUdpNotify(uint32_t dwSock, const NotifyInfo* pNotify) override {
        return WNET_SetUdpNotify(dwSock, pNotify);
    }
    uint32_t SetUdpUserData(uint32_t dwSock, uint32_t dwUserData) override {
        return WNET_SetUdpUserData(dwSock, dwUserData);
    }
    uint32_t JoinUdpGroup(uint32_t dwSock, uint32_t dwGroupIP) override {
        return WNET_JoinUdpGroup(dwSock, dwGroupIP);
    }
    uint32_t LeaveUdpGroup(uint32_t dwSock, uint32_t dwGroupIP) override {
        return WNET_LeaveUdpGroup(dwSock, dwGroupIP);
    }
    // Empty data, a zero address or port, and data over WNET_MAX_UDP_SEND are refused with
    // WNET_ERR_PARAM.
    uint32_t SendUdpData(uint32_t dwSock, const void* pData, uint32_t dwLength, uint32_t dwIP,
                         uint16_t wPort) override {
        return WNET_SendUdpData(dwSock, pData, dwLength, dwIP, wPort);
    }
    WNET_EVENT* PopupUdpMsg(uint32_t dwSock, uint32_t dwReserved) override {
        return WNET_PopupUdpMsg(dwSock, dwReserved);
    }
    uint32_t FreeUdpEvent(uint32_t dwReserved, WNET_EVENT* pEvent) override {
        return WNET_FreeEvent(dwReserved, pEvent);
    }
    uint32_t SetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                           uint32_t* pdwLength) override {
        return WNET_SetUdpSockOpt(dwSock, dwOption, pdwValue, pdwLength);
    }
    // On entry pdwLength holds the size of the value in bytes. If 2 is passed for a 4-byte option,
    // the call fails and sets it to 4.
    uint32_t GetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                           uint32_t* pdwLength) override {
        return WNET_GetUdpSockOpt(dwSock, dwOption, pdwValue, pdwLength);
    }
    uint32_t CloseUdpSock(uint32_t dwSock) override { return WNET_CloseUdpSock(dwSock); }
    // Applies to sockets created afterwards; those already open keep their mode.
    uint32_t SetPacedCtr(BOOL bPaced, uint32_t dwBitrate) override {
        return WNET_SetPacedCtr(bPaced, dwBitrate);
    }
    // A ping has no id of its own: its result is fetched and it is cancelled by the address.
    uint32_t Ping(uint32_t dwIP, const NotifyInfo* pNotify) override {
        return WNET_Ping(dwIP, pNotify);
    }
    uint32_t GetPingResult(uint32_t dwIP, uint32_t* pdwMin, uint32_t* pdwMax,
                           uint32_t* pdwAverage) override {
        return WNET_GetPingResult(dwIP, pdwMin, pdwMax, pdwAverage);
    }
    uint32_t CancelPing(uint32_t dwIP, const NotifyInfo* pNotify) override {
        return WNET_CancelPing(dwIP, pNotify);
    }
    // The event comes without a buffer, and is null when the library has not been started.
    WNET_EVENT* AllocTcpEvent() override { return WNET_AllocEvent(); }
    WNET_EVENT* AllocUdpEvent() override { return WNET_AllocEvent(); }
    uint32_t GetProxy(WNET_PROXY_INFO* pProxy) override { return WNET_GetProxy(pProxy); }
    uint32_t SendTcpUrgentData(uint32_t dwSock, const void* pData, uint32_t dwLength) override {
        return WNET_SendTcpUrgentData(dwSock, pData, dwLength);
    }
    BOOL GetLocalAddr(uint32_t* pdwLocalIP, uint16_t* pwLocalPort, const uint32_t* pdwDestIP,
                      const uint16_t* pwDestPort) override {
        return WNET_GetLocalAddr(pdwLocalIP, pwLocalPort, pdwDestIP, pwDestPort);
    }
    // Both pointers must be given and both halves running, otherwise the call returns
    // WNET_ERR_FAIL.
    uint32_t GetStatistics(WNET_STATISTICS* pTcp, WNET_STATISTICS* pUdp) override {
        return WNET_GetStatistics(pTcp, pUdp);
    }

private:
    int m_nLoggerId = 0;
};
