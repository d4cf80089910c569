// TCP and UDP sockets, listening and pings.
//
// Addresses are IPv4 in network order, ports are in host order. Any thread may call any operation.
//
// What happens on a socket is queued on it as events. A notification is only a hint to look at an
// id: data is announced when the queue was empty, so the receiver takes events until there is none,
// and may find none. A NOTIFY_MODE_CALLBACK target runs on a thread of the library, or on a
// caller's, with locks held: it may take events and give them back, and call nothing else here.
#pragma once

#include <cstdint>

#include "kestrum/notify.h"

namespace VIDIZAVO {
class WBuffer;
}

inline constexpr IID IID_IWNetwork = {
    0xECAE2E31, 0x47F3, 0x4365, {0x95, 0x52, 0x15, 0x8C, 0x0C, 0x72, 0x7C, 0xFB}};

enum WNET_RESULT : uint32_t {
    WNET_OK = 0,
    WNET_ERR_FAIL = 1,      // also for an id that is not in use
    WNET_ERR_BAD_SOCK = 3,  // the id is out of range
    WNET_ERR_NO_ALLOCATOR = 4,
    WNET_ERR_PARAM = 5,  // also for data that is too long
    WNET_ERR_NO_MEMORY = 6,
    WNET_ERR_NOT_SUPPORT = 7,  // not an option of this kind of socket
    WNET_ERR_BUFFER_FULL = 8,
    WNET_ERR_SOCKET = 9,
    WNET_ERR_NOT_CONNECTED = 16,
    WNET_ERR_NOT_INIT = 17,
};

enum WNET_EVENT_TYPE : uint32_t {
    WNET_EVENT_TCP_CONNECTED = 0x1000,
    WNET_EVENT_TCP_CONNECT_FAILED = 0x1001,
    WNET_EVENT_TCP_SEND_COMPLETE = 0x1002,  // a refused send may be tried again
    WNET_EVENT_TCP_DATA = 0x1003,
    WNET_EVENT_TCP_CLOSED = 0x1005,    // after all data; the owner still closes the socket
    WNET_EVENT_TCP_ACCEPT = 0x1006,    // on the listen's queue, naming the new socket
    WNET_EVENT_LISTEN_ERROR = 0x1007,  // the owner still removes the listen
    WNET_EVENT_UDP_CLOSED = 0x1100,
    WNET_EVENT_UDP_DATA = 0x1101,
    WNET_EVENT_PING_RESULT = 0x1200,  // only notified, with the address in place of an id
};

// Every value is a 32-bit word.
enum WNET_OPTION : uint32_t {
    WNET_OPT_SEND_QUEUE_MAX = 0x2000,  // bytes; 0x40000 for TCP, 0x80000 for UDP
    WNET_OPT_RECV_BUFFER = 0x2001,     // not supported
    WNET_OPT_IDLE_TIMEOUT = 0x2002,    // TCP: ms without data until it is closed; 900000
    WNET_OPT_MULTICAST_TTL = 0x2003,   // UDP: 64
    WNET_OPT_MULTICAST_LOOP = 0x2004,  // UDP: 0
    WNET_OPT_BROADCAST = 0x2005,       // UDP: 0
    WNET_OPT_ACCEPT_TIMEOUT = 0x2006,  // listen: ms for a connection's first data; 15000
    WNET_OPT_SNDBUF = 0x2007,          // the system's buffers
    WNET_OPT_RCVBUF = 0x2008,
};

// As a connect or an idle time-out.
inline constexpr uint32_t WNET_NO_TIMEOUT = 0xFFFFFFFF;

// Listens have the ids below this one.
inline constexpr uint32_t WNET_FIRST_TCP_SOCK = 256;

inline constexpr uint32_t WNET_MAX_TCP_SEND = 0xFFFF;
// Through a SOCKS5 relay, 10 of them are its header.
inline constexpr uint32_t WNET_MAX_UDP_SEND = 1440;

enum WNET_PROXY_TYPE : uint32_t {
    WNET_PROXY_NONE = 0x4000,
    WNET_PROXY_HTTP = 0x4001,
    WNET_PROXY_SOCKS4 = 0x4002,
    WNET_PROXY_SOCKS5 = 0x4003,
};

struct WNET_PROXY_INFO {
    uint32_t type = WNET_PROXY_NONE;
    char szHost[32] = {};  // a dotted address
    uint16_t wPort = 0;
    char szUser[64] = {};
    char szPassword[64] = {};
};

// Pooled. Whoever took it gives it back exactly once, before the framework is released; its data
// is valid until then.
struct WNET_EVENT {
    uint32_t nEventType;
    uint32_t dwSock;  // for WNET_EVENT_LISTEN_ERROR, the system's handle
    uint8_t* pData;
    uint32_t dwDataLen;
    uint32_t dwRemoteIP;
    uint32_t dwLocalIP;
    uint16_t wRemotePort;
    uint16_t wLocalPort;
    uint32_t dwUserData;  // the socket's value when the event was taken
    uint32_t dwReserved[2];
    VIDIZAVO::WBuffer* pBuffer;  // the library's: holds the data
};

// Counted from start-up, wrapping. Sends that were refused count too.
struct WNET_STATISTICS {
    uint32_t dwSendCalls;
    uint32_t dwDataEventsTaken;
    uint32_t dwBytesSent;
    uint32_t dwBytesTaken;
};

static_assert(sizeof(WNET_PROXY_INFO) == 168);
static_assert(sizeof(void*) != 4 || sizeof(WNET_EVENT) == 44);

// Unless an operation says otherwise, its result is a WNET_RESULT.
class IWNetwork : public IUnknown {
public:
    // For the sockets that are created afterwards; null switches the proxy off. UDP works only
    // through SOCKS5.
    virtual uint32_t SetProxy(const WNET_PROXY_INFO* pProxy) = 0;
    // Opens a tunnel and closes it again. Blocks.
    virtual uint32_t TestProxy(const WNET_PROXY_INFO* pProxy, const char* pszHost,
                               uint16_t wPort) = 0;

    // A listen id from 1 to 63, or 0, and then the error of a socket that could not be opened is
    // left in GetLastError. A connection is announced once it has sent its first data, and
    // inherits the notify record.
    virtual uint32_t AddListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify) = 0;
    // Also closes the connections whose announcement has not been taken.
    virtual uint32_t RemoveListen(uint32_t dwListen) = 0;

    // A socket id, or 0. With the time-out 0 the outcome follows as an event; with any other the
    // call blocks, and an id means connected. Through a proxy it always blocks.
    virtual uint32_t CreateTcpSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                                   const NotifyInfo* pNotify, uint32_t dwUserData) = 0;
    // For a socket or a listen. A socket's queued events are announced to the new target.
    virtual uint32_t SetSockNotify(uint32_t dwSock, const NotifyInfo* pNotify) = 0;
    // What was read before stays queued. The peer's close waits behind the unread data.
    virtual uint32_t PauseTcpRecv(uint32_t dwSock, BOOL bPause) = 0;
    virtual uint32_t SetTcpUserData(uint32_t dwSock, uint32_t dwUserData) = 0;
    // Takes all of the data or none. WNET_ERR_BUFFER_FULL is followed by
    // WNET_EVENT_TCP_SEND_COMPLETE or WNET_EVENT_TCP_CLOSED.
    virtual uint32_t SendTcpData(uint32_t dwSock, const void* pData, uint32_t dwLength) = 0;
    // The oldest event of a socket or a listen, or null. The reserved word changes nothing: pass 0.
    virtual WNET_EVENT* PopupTcpMsg(uint32_t dwSock, uint32_t dwReserved) = 0;
    virtual uint32_t FreeTcpEvent(uint32_t dwReserved, WNET_EVENT* pEvent) = 0;
    // For a socket or a listen. *pdwLength is the size of the value.
    virtual uint32_t SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    virtual uint32_t GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                                uint32_t* pdwLength) = 0;
    // Frees the id, without an event. Queued events and the library's send queue are dropped.
    virtual uint32_t CloseTcpSock(uint32_t dwSock) = 0;

    // A socket id from 1, or 0, with the socket's error left as AddListen leaves it; the port 0 is
    // refused. With bAsyncSend it sends on a thread of its own.
    virtual uint32_t CreateUdpSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                                   const NotifyInfo* pNotify, uint32_t dwUserData) = 0;
    virtual uint32_t SetUdpNotify(uint32_t dwSock, const NotifyInfo* pNotify) = 0;
    virtual uint32_t SetUdpUserData(uint32_t dwSock, uint32_t dwUserData) = 0;
    virtual uint32_t JoinUdpGroup(uint32_t dwSock, uint32_t dwGroupIP) = 0;
    virtual uint32_t LeaveUdpGroup(uint32_t dwSock, uint32_t dwGroupIP) = 0;
    // Success means queued. No event follows WNET_ERR_BUFFER_FULL.
    virtual uint32_t SendUdpData(uint32_t dwSock, const void* pData, uint32_t dwLength,
                                 uint32_t dwIP, uint16_t wPort) = 0;
    virtual WNET_EVENT* PopupUdpMsg(uint32_t dwSock, uint32_t dwReserved) = 0;
    virtual uint32_t FreeUdpEvent(uint32_t dwReserved, WNET_EVENT* pEvent) = 0;
    virtual uint32_t SetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                                   uint32_t* pdwLength) = 0;
    virtual uint32_t GetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                                   uint32_t* pdwLength) = 0;
    virtual uint32_t CloseUdpSock(uint32_t dwSock) = 0;
    // UDP sockets that are created while pacing is on share one rate in bit/s. The first packet of
    // every 2 ms window always passes, so very low rates are overshot.
    virtual uint32_t SetPacedCtr(BOOL bPaced, uint32_t dwBitrate) = 0;

    // Notifies at the first ICMP reply, or at once when one is less than 15 s old; never for a
    // silent address. WNET_ERR_NOT_INIT without the right to raw sockets.
    virtual uint32_t Ping(uint32_t dwIP, const NotifyInfo* pNotify) = 0;
    // Round trips in ms; 15000 until the first reply. Any output may be null.
    virtual uint32_t GetPingResult(uint32_t dwIP, uint32_t* pdwMin, uint32_t* pdwMax,
                                   uint32_t* pdwAverage) = 0;
    // Withdraws one Ping with an equal record; once this returns, that one notifies no more. It
    // waits for a callback of that record that is running, so hold no lock that the callback takes.
    virtual uint32_t CancelPing(uint32_t dwIP, const NotifyInfo* pNotify) = 0;

    // An event for the caller to fill, given back like any other.
    virtual WNET_EVENT* AllocTcpEvent() = 0;
    virtual WNET_EVENT* AllocUdpEvent() = 0;
    virtual uint32_t GetProxy(WNET_PROXY_INFO* pProxy) = 0;
    // SendTcpData that the queue takes beyond its limit. It keeps its place in the stream.
    virtual uint32_t SendTcpUrgentData(uint32_t dwSock, const void* pData, uint32_t dwLength) = 0;
    // The local address that the system would use towards a destination; nothing is sent. For the
    // broadcast address it is TRUE and leaves the outputs alone.
    virtual BOOL GetLocalAddr(uint32_t* pdwLocalIP, uint16_t* pwLocalPort,
                              const uint32_t* pdwDestIP, const uint16_t* pwDestPort) = 0;
    virtual uint32_t GetStatistics(WNET_STATISTICS* pTcp, WNET_STATISTICS* pUdp) = 0;
};
