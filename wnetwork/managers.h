// The managers behind the flat functions. Results are WNET_RESULT codes unless they are ids or
// events, and the operations are those of IWNetwork. Start and Stop overlap no other call.
//
// Locks are taken in this order: the listen manager's, a manager's table lock, a work thread's slot
// lock, a socket's own locks, its event queue's, the pools'.
#pragma once

#include <cstdint>

#include "baselib/itimer.h"
#include "baselib/wmemoryallocator.h"
#include "kestrum/network.h"
#include "platform/socketio.h"

namespace WNET_NETWORK {

// The serial of a socket that no listen has accepted.
inline constexpr uint32_t kNoAcceptSerial = 0;

// A connection that a listen has accepted.
struct AcceptRecord {
    platform::Socket sock = platform::kInvalidSocket;
    NotifyInfo notify;  // the listen's, which the connection inherits
    platform::Endpoint local;
    platform::Endpoint remote;
    uint32_t dwAcceptTime = 0;
    uint32_t dwTimeoutMs = 0;
    NotifyInfo listenThreadNotify;  // told of the first data and of a close, until it is confirmed
    uint32_t dwListen = 0;
    uint32_t dwSerial = kNoAcceptSerial;  // tells it from other users of the same socket id
};

class IListenCallback {
public:
    virtual ~IListenCallback() = default;

    // Takes the connection over and gives it a socket id. With 0 the handle stays the caller's.
    virtual uint32_t OnAcceptSock(const AcceptRecord* pRecord) = 0;
    // Makes the socket an ordinary connected one, or closes it. Does nothing when the id has passed
    // to a socket with another serial.
    virtual void OnAcceptResult(uint32_t dwSock, BOOL bAccepted, uint32_t dwSerial) = 0;
};

class ITcpManager : public IListenCallback {
public:
    virtual uint32_t Stop() = 0;
    virtual uint32_t Start(VIDIZAVO::WMemoryAllocator* pBufferPool, uint32_t dwMaxSocks) = 0;
    virtual uint32_t PauseRecv(uint32_t dwSock, BOOL bPause) = 0;
    virtual uint32_t SetUserData(uint32_t dwSock, uint32_t dwUserData) = 0;
    virtual uint32_t GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    virtual uint32_t SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    virtual uint32_t SendData(uint32_t dwSock, const void* pData, uint32_t dwLength,
                              BOOL bForce) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t dwSock, uint32_t dwReserved) = 0;
    virtual uint32_t SetNotify(uint32_t dwSock, const NotifyInfo* pNotify) = 0;
    virtual uint32_t CloseSock(uint32_t dwSock) = 0;
    virtual uint32_t CreateSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                                const NotifyInfo* pNotify, uint32_t dwUserData) = 0;
    virtual uint32_t GetStatistics(uint32_t* pdwSendCalls, uint32_t* pdwDataEventsTaken,
                                   uint32_t* pdwBytesSent, uint32_t* pdwBytesTaken) = 0;
};

class IListenManager {
public:
    virtual ~IListenManager() = default;

    virtual uint32_t SetNotify(uint32_t dwListen, const NotifyInfo* pNotify) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t dwListen, uint32_t dwReserved) = 0;
    virtual uint32_t GetSockOpt(uint32_t dwListen, uint32_t dwOption, uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    virtual uint32_t SetSockOpt(uint32_t dwListen, uint32_t dwOption, const uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    virtual uint32_t RemoveListen(uint32_t dwListen) = 0;
    virtual uint32_t AddListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify) = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t Start(IListenCallback* pCallback) = 0;
};

class IUdpManager {
public:
    virtual ~IUdpManager() = default;

    virtual uint32_t SetUserData(uint32_t dwSock, uint32_t dwUserData) = 0;
    virtual uint32_t GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    virtual uint32_t SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t dwSock, uint32_t dwReserved) = 0;
    virtual uint32_t LeaveGroup(uint32_t dwSock, uint32_t dwGroupIP) = 0;
    virtual uint32_t JoinGroup(uint32_t dwSock, uint32_t dwGroupIP) = 0;
    virtual uint32_t SetNotify(uint32_t dwSock, const NotifyInfo* pNotify) = 0;
    virtual uint32_t SendData(uint32_t dwSock, const void* pData, uint32_t dwLength, uint32_t dwIP,
                              uint16_t wPort) = 0;
    virtual uint32_t CloseSock(uint32_t dwSock) = 0;
    virtual uint32_t CreateSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                                const NotifyInfo* pNotify, uint32_t dwUserData) = 0;
    virtual uint32_t Stop() = 0;
    virtual uint32_t Start(VIDIZAVO::WMemoryAllocator* pBufferPool,
                           VIDIZAVO::ITimerManager* pTimers, uint32_t dwMaxSocks) = 0;
    virtual uint32_t SetPacedCtr(BOOL bPaced, uint32_t dwBitrate) = 0;
    virtual uint32_t GetStatistics(uint32_t* pdwSendCalls, uint32_t* pdwDataEventsTaken,
                                   uint32_t* pdwBytesSent, uint32_t* pdwBytesTaken) = 0;
};

}  // namespace WNET_NETWORK
