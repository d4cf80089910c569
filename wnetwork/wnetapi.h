// The flat interface of the network library, of which a process has one instance.
//
// WNET_Init and WNET_Release overlap no other call; any thread may make the others. An operation
// whose manager does not exist answers WNET_ERR_NOT_INIT, the id 0 or no event.
#pragma once

#include <cstdint>

#include "kestrum/logging.h"
#include "kestrum/network.h"

// Starts what is asked for and does not run yet, and the pinger, which may fail. Any other failure
// leaves the library as WNET_Release does.
uint32_t WNET_Init(BOOL bTcp, BOOL bUdp, uint32_t dwMaxTcpSocks, uint32_t dwMaxUdpSocks,
                   uint32_t dwReserved = 0);
// Also detaches the logger and clears the proxy.
uint32_t WNET_Release();

// Null and 0 detach the logger.
uint32_t WNET_SetLogger(Palvane::ILogMgr* pLogMgr, int nLoggerId);
// Neither changes what is logged: only the logger's own level does.
uint32_t WNET_SetLogLevel(int nLevel);
uint32_t WNET_SetWLogLevel(int nLevel);

// The operations of IWNetwork, which describes them.
uint32_t WNET_SetProxy(const WNET_PROXY_INFO* pProxy);
uint32_t WNET_TestProxy(const WNET_PROXY_INFO* pProxy, const char* pszHost, uint16_t wPort);
uint32_t WNET_AddListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify);
uint32_t WNET_RemoveListen(uint32_t dwListen);
uint32_t WNET_CreateTcpSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                            const NotifyInfo* pNotify, uint32_t dwUserData);
uint32_t WNET_SetSockNotify(uint32_t dwSock, const NotifyInfo* pNotify);
uint32_t WNET_PauseTcpRecv(uint32_t dwSock, BOOL bPause);
uint32_t WNET_SetTcpUserData(uint32_t dwSock, uint32_t dwUserData);
uint32_t WNET_SendTcpData(uint32_t dwSock, const void* pData, uint32_t dwLength);
WNET_EVENT* WNET_PopupTcpMsg(uint32_t dwSock, uint32_t dwReserved);
uint32_t WNET_FreeEvent(uint32_t dwReserved, WNET_EVENT* pEvent);
uint32_t WNET_SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                         uint32_t* pdwLength);
uint32_t WNET_GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                         uint32_t* pdwLength);
uint32_t WNET_CloseTcpSock(uint32_t dwSock);
uint32_t WNET_CreateUdpSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                            const NotifyInfo* pNotify, uint32_t dwUserData);
uint32_t WNET_SetUdpNotify(uint32_t dwSock, const NotifyInfo* pNotify);
uint32_t WNET_SetUdpUserData(uint32_t dwSock, uint32_t dwUserData);
uint32_t WNET_JoinUdpGroup(uint32_t dwSock, uint32_t dwGroupIP);
uint32_t WNET_LeaveUdpGroup(uint32_t dwSock, uint32_t dwGroupIP);
uint32_t WNET_SendUdpData(uint32_t dwSock, const void* pData, uint32_t dwLength, uint32_t dwIP,
                          uint16_t wPort);
WNET_EVENT* WNET_PopupUdpMsg(uint32_t dwSock, uint32_t dwReserved);
uint32_t WNET_SetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                            uint32_t* pdwLength);
uint32_t WNET_GetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                            uint32_t* pdwLength);
uint32_t WNET_CloseUdpSock(uint32_t dwSock);
uint32_t WNET_SetPacedCtr(BOOL bPaced, uint32_t dwBitrate);
uint32_t WNET_Ping(uint32_t dwIP, const NotifyInfo* pNotify);
uint32_t WNET_GetPingResult(uint32_t dwIP, uint32_t* pdwMin, uint32_t* pdwMax,
                            uint32_t* pdwAverage);
uint32_t WNET_CancelPing(uint32_t dwIP, const NotifyInfo* pNotify);
WNET_EVENT* WNET_AllocEvent();
uint32_t WNET_GetProxy(WNET_PROXY_INFO* pProxy);
uint32_t WNET_SendTcpUrgentData(uint32_t dwSock, const void* pData, uint32_t dwLength);
BOOL WNET_GetLocalAddr(uint32_t* pdwLocalIP, uint16_t* pwLocalPort, const uint32_t* pdwDestIP,
                       const uint16_t* pwDestPort);
uint32_t WNET_GetStatistics(WNET_STATISTICS* pTcp, WNET_STATISTICS* pUdp);
