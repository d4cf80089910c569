// Sessions: numbered channels of whole messages between two applications, which survive the loss
// of their connection.
//
// A message that a reliable session accepted arrives once and in order, or the application is told
// that the session ended.
//
// Addresses are IPv4 in network order, ports are in host order. An address link names a server as
// entries "PROTO:host:port" separated by ";", with TCP, UDP or KCP (which runs as plain UDP).
// Any thread may call any operation but Start and Stop.
//
// A server is notified when a session's queue was empty, so it takes events until there is none; a
// client is notified of every event.
//
// A NOTIFY_MODE_CALLBACK target runs on whichever thread of the library makes the event: a session
// working thread for what arrives, the manager's for time-outs, the session's own while it connects
// or reconnects. Locks are held, so it must be short, and may call GetSessionEvent,
// FreeSessionEvent, GetRawEvent and FreeRawEvent and nothing else of the framework but logging and
// the configuration centre. None runs for a session once its CloseSession has returned.
#pragma once

#include <cstdint>

#include "kestrum/memory.h"
#include "kestrum/network.h"
#include "kestrum/notify.h"

inline constexpr IID IID_ISessionManager = {
    0x0290FEBF, 0xB376, 0x4EBD, {0x8B, 0x23, 0x66, 0x4D, 0x03, 0xE4, 0xDD, 0x6B}};
inline constexpr IID IID_ISessionManager2 = {
    0xA413E359, 0xE79F, 0x4804, {0xB1, 0x66, 0x34, 0xB7, 0x7E, 0xD2, 0x0D, 0x2F}};

// The messages of an unsequenced session hold up to 1435 bytes, those of a reliable one up to
// 65528; 1424 and 65520 under a block cipher.
enum SessionType : uint32_t {
    SESSION_TYPE_RELIABLE = 0,         // over TCP
    SESSION_TYPE_UNSEQUENCED = 1,      // over UDP, KCP or TCP
    SESSION_TYPE_UNSEQUENCED_KCP = 2,  // over KCP or TCP
};

// The keys are the configuration centre's "SessionSecurityKey" (32 hexadecimal digits, for the
// block ciphers) and "SessionXorKey" (8), and both peers need the same. They are read when the
// first application registers or the first session is created. The defaults are public, and none
// of these transforms hides patterns or detects tampering.
enum SessionSecurityType : uint8_t {
    SESSION_SECURITY_NONE = 0,
    SESSION_SECURITY_XOR = 1,
    SESSION_SECURITY_AES_ECB = 2,
    SESSION_SECURITY_SM4_ECB = 3,
};

enum SessionState : uint32_t {
    SESSION_STATE_CONNECTING = 0,
    SESSION_STATE_CONNECTED = 1,
    SESSION_STATE_DISCONNECTED = 2,  // an accepted session waits for its peer
    SESSION_STATE_RECONNECTING = 3,
    SESSION_STATE_CLOSED = 4,
};

// After CONNECT_FAILED or CLOSED the application still closes the session.
enum SessionEventType : uint32_t {
    SESSION_EVENT_ACCEPTED = 0x1000,
    SESSION_EVENT_CREATED = 0x1001,
    SESSION_EVENT_CONNECT_FAILED = 0x1002,
    SESSION_EVENT_CLOSED = 0x1003,
    SESSION_EVENT_DATA = 0x1004,
    SESSION_EVENT_DISCONNECTED = 0x1005,  // a reliable session still accepts messages
    SESSION_EVENT_RECONNECTED = 0x1006,
    SESSION_EVENT_WRITABLE = 0x1007,  // a send that gave E_PENDING may be tried again
};

// Every value is a 32-bit word. The socket's options last only as long as the socket.
enum SessionOption : uint32_t {
    SESSION_OPT_SNDBUF = 4096,             // the socket's WNET_OPT_SNDBUF
    SESSION_OPT_SEND_QUEUE_MAX = 4097,     // the socket's WNET_OPT_SEND_QUEUE_MAX
    SESSION_OPT_ACK_BUFFER_MAX = 4098,     // unacknowledged bytes before E_PENDING; 0x80000
    SESSION_OPT_RCVBUF = 4101,             // the socket's WNET_OPT_RCVBUF
    SESSION_OPT_RECV_BUFFER = 4102,        // has no effect
    SESSION_OPT_TIMEOUT = 4112,            // as SetSessionTimeout
    SESSION_OPT_FAST_TIMERS = 4113,        // heartbeats every 800 ms; resets the heartbeat time-out
    SESSION_OPT_RECONNECT = 4114,          // 1; with 0 a lost connection ends the session
    SESSION_OPT_FIRST_RECV_CHECK = 4115,   // 1: an accepted session without data in time is closed
    SESSION_OPT_HEARTBEAT_TIMEOUT = 4116,  // ms of silence until the connection is lost; 15000
};

// Also the bits of a mask.
enum AddrType : uint16_t {
    ADDR_TYPE_TCP = 1,
    ADDR_TYPE_UDP = 2,
    ADDR_TYPE_HTTP = 4,
    ADDR_TYPE_KCP = 8,
};

// Pooled. Whoever took it gives it back exactly once, before the framework is released; its data
// is valid until then, also when the session has been closed.
struct SESSION_EVENT2 {
    uint32_t nEventType;
    uint16_t wSessionID;
    uint8_t* pData;
    uint32_t dwDataLen;
    uint32_t dwUserData1;  // the session's values when the event was taken
    uint32_t dwUserData2;
    uint32_t dwSock;  // where the data came from
    BOOL bTcp;
    WNET_EVENT* pNetEvent;  // the library's: one of the two holds the data
    IWBuffer* pBuffer;
};

struct SessionInfo {
    uint32_t dwSessionType;
    BOOL bTcp;
    uint32_t dwLocalIP;
    uint16_t wLocalPort;
    uint32_t dwRemoteIP;
    uint16_t wRemotePort;
    uint32_t dwState;
};

struct ServerAddr {
    uint32_t dwIP;
    uint16_t wPort;
    uint16_t wAddrType;

    bool operator==(const ServerAddr&) const = default;
};

inline constexpr uint32_t SESSION_MANAGER_PARAM_SHARED_UDP = 1;

struct SessionManagerParam {
    BOOL bUseMapedUdpSocket;  // the sessions and pings to one server share a local UDP socket
    uint16_t wFirstPort;      // its ports; when none of them is free the system chooses
    uint16_t wLastPort;
};

// Claims traffic on the listening ports that belongs to no session and is longer than the prefix
// that it begins with.
struct RawAppInfo {
    uint8_t prefix[32];
    uint32_t dwPrefixLen;
    BOOL bExactMatch;  // otherwise compared as text in any case
    BOOL bTcp;
    BOOL bUdp;
};

static_assert(sizeof(void*) != 4 || sizeof(SESSION_EVENT2) == 40);
static_assert(sizeof(SessionInfo) == 28 && sizeof(ServerAddr) == 8 && sizeof(RawAppInfo) == 48);

// An operation that takes a session id and returns an HRESULT gives E_FAIL when the id names no
// session, or one that the application has closed, and E_OUTOFMEMORY when memory runs out; apart
// from that it gives S_OK, or what its comment says. CloseSession and FreeSessionEvent are the
// exceptions: they give S_OK for any id.
class ISessionManager : public IUnknown {
public:
    // The framework calls these two. Start gives S_OK, also when the manager runs already, or the
    // failure of what could not start, such as E_POINTER for a null framework. Stop always gives
    // S_OK.
    virtual HRESULT Start(IUnknown* pFramework, BOOL bRunServer) = 0;
    virtual HRESULT Stop() = 0;

    // A listen id, or 0: before Start, or when the socket cannot be opened, and then the socket's
    // error (WSAEADDRINUSE for a port that is taken) is left in GetLastError. The address 0
    // listens on every interface.
    virtual uint32_t ListenUdp(uint32_t dwIP, uint16_t wPort) = 0;
    // E_POINTER before Start, E_INVALIDARG for an id that names no UDP listen.
    virtual HRESULT RemoveUdpListen(uint32_t dwListen) = 0;
    // As ListenUdp.
    virtual uint32_t ListenTcp(uint32_t dwIP, uint16_t wPort) = 0;
    // E_POINTER before Start; after it S_OK, also for an id that names no TCP listen.
    virtual HRESULT RemoveTcpListen(uint32_t dwListen) = 0;
    // The listens as an address link, cut after the last entry that fits. *pdwLength is the
    // buffer's size and becomes the text's length. E_POINTER for a null buffer or length; S_OK
    // otherwise, also before Start.
    virtual HRESULT GetListenAddrList(char* pBuffer, uint32_t* pdwLength, BOOL bTcp, BOOL bUdp) = 0;

    // Accepts sessions for the application id; they inherit the notify record. Also before Start.
    // E_POINTER for a null record; E_FAIL when the id is taken, the security type unknown or a key
    // malformed.
    virtual HRESULT RegisterApplication(uint16_t wAppID, const NotifyInfo* pNotify,
                                        uint32_t dwSecurityType) = 0;
    // Its sessions stay; no further one is accepted once this has returned. Like CloseSession, it
    // may wait for a callback that is running. Always S_OK.
    virtual HRESULT UnregisterApplication(uint16_t wAppID) = 0;

    // A session id, or 0: before Start, for an unknown session type, a null link or record, a
    // malformed key, or when no id is free. SESSION_EVENT_CREATED or SESSION_EVENT_CONNECT_FAILED
    // follows, perhaps before the call has returned.
    virtual uint16_t CreateSession(const char* pszAddrLink, uint32_t dwSessionType,
                                   uint16_t wDstAppID, const NotifyInfo* pNotify) = 0;
    // Copies one message. E_FAIL also while the session connects and once it has ended; E_POINTER
    // for null data of a length other than 0. A reliable session's E_PENDING is followed by
    // SESSION_EVENT_WRITABLE or SESSION_EVENT_CLOSED; on the others it only says that this message
    // was not sent. A message that is too long gives E_INVALIDARG on a reliable session and
    // E_OUTOFMEMORY on the others.
    virtual HRESULT SendSessionBuffer(uint16_t wSessionID, const void* pData,
                                      uint32_t dwLength) = 0;
    // E_POINTER for a null record.
    virtual HRESULT GetSessionInfo(uint16_t wSessionID, SessionInfo* pInfo) = 0;
    // E_POINTER for a null record.
    virtual HRESULT SetSessionNotify(uint16_t wSessionID, const NotifyInfo* pNotify) = 0;
    // Two words that every event of the session taken from then on carries, also one queued
    // before: a session's first events come before the application has heard of it.
    virtual HRESULT SetSessionValues(uint16_t wSessionID, uint32_t dwValue1, uint32_t dwValue2) = 0;
    // The oldest event, or null: when there is none, and for a session that is unknown or closed.
    // A TCP session stops reading while its events are not taken; a UDP session drops what does
    // not fit.
    virtual SESSION_EVENT2* GetSessionEvent(uint16_t wSessionID) = 0;
    // The id is not used, so an event may come back after its session has been closed. Always
    // S_OK.
    virtual HRESULT FreeSessionEvent(uint16_t wSessionID, SESSION_EVENT2* pEvent) = 0;
    // 60000 at first, and at least three heartbeats. A reliable session outlasts a lost connection
    // for three times as long, the others for a third.
    virtual HRESULT SetSessionTimeout(uint16_t wSessionID, uint32_t dwMs) = 0;
    // Drops the session's events; no more follow. What a reliable session has accepted is still
    // delivered, also over a new connection, for up to half the session's time-out or until the
    // framework is released. The bye follows once the peer has acknowledged all of it. Always S_OK,
    // also for an id that names no session or one already closed.
    virtual HRESULT CloseSession(uint16_t wSessionID) = 0;
    // SendSessionBuffer for a message in up to 65535 pieces: more give E_INVALIDARG, and null
    // arrays with pieces, or a null piece of a length other than 0, E_POINTER.
    virtual HRESULT SendSessionDataV(uint16_t wSessionID, const void* const* ppBuffers,
                                     const uint32_t* pdwLengths, uint32_t dwCount) = 0;
};

// The operations that it repeats are those of ISessionManager, with the same results.
class ISessionManager2 : public IUnknown {
public:
    virtual HRESULT Start(IUnknown* pFramework, BOOL bRunServer) = 0;
    virtual HRESULT Stop() = 0;

    // A public listen is announced by GetListenAddrList and opened again when it fails; over UDP it
    // also has larger buffers and a send thread. Those of ISessionManager are public, and the
    // results are theirs.
    virtual uint32_t ListenUdp(uint32_t dwIP, uint16_t wPort, BOOL bPublic) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t dwListen) = 0;
    virtual uint32_t ListenTcp(uint32_t dwIP, uint16_t wPort, BOOL bPublic) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t dwListen) = 0;
    virtual HRESULT GetListenAddrList(char* pBuffer, uint32_t* pdwLength, BOOL bTcp, BOOL bUdp) = 0;

    virtual HRESULT RegisterApplication(uint16_t wAppID, const NotifyInfo* pNotify,
                                        uint32_t dwSecurityType) = 0;
    virtual HRESULT UnregisterApplication(uint16_t wAppID) = 0;

    // An id from 0x10000, or 0: before Start, for a null record, a prefix longer than 32 bytes, or
    // when its thread cannot start. Each network event is notified with its code and socket. A TCP
    // socket that matched is the application's to answer and to close through IWNetwork.
    virtual uint32_t RegisterRawApplication(const RawAppInfo* pInfo, const NotifyInfo* pNotify) = 0;
    // Always S_OK.
    virtual HRESULT UnregisterRawApplication(uint32_t dwRawAppID) = 0;
    // The oldest event, or null.
    virtual WNET_EVENT* GetRawEvent(uint32_t dwRawAppID) = 0;
    // The id is not used. Always S_OK.
    virtual HRESULT FreeRawEvent(uint32_t dwRawAppID, WNET_EVENT* pEvent) = 0;

    virtual uint16_t CreateSession(const char* pszAddrLink, uint32_t dwSessionType,
                                   uint16_t wDstAppID, const NotifyInfo* pNotify) = 0;
    virtual HRESULT SendSessionBuffer(uint16_t wSessionID, const void* pData,
                                      uint32_t dwLength) = 0;
    virtual HRESULT GetSessionInfo(uint16_t wSessionID, SessionInfo* pInfo) = 0;
    virtual HRESULT SetSessionNotify(uint16_t wSessionID, const NotifyInfo* pNotify) = 0;
    virtual HRESULT SetSessionValues(uint16_t wSessionID, uint32_t dwValue1, uint32_t dwValue2) = 0;
    virtual SESSION_EVENT2* GetSessionEvent(uint16_t wSessionID) = 0;
    virtual HRESULT FreeSessionEvent(uint16_t wSessionID, SESSION_EVENT2* pEvent) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t wSessionID, uint32_t dwMs) = 0;
    // An unknown option, or a length other than 4, is ignored and gives S_OK. E_INVALIDARG for a
    // null value.
    virtual HRESULT SetSessionOption(uint16_t wSessionID, uint32_t dwOption,
                                     const uint32_t* pdwValue, uint32_t dwLength) = 0;
    // An unknown option leaves the value as it is and gives S_OK. E_INVALIDARG for a null length,
    // and for a null value, which sets a given length to 4.
    virtual HRESULT GetSessionOption(uint16_t wSessionID, uint32_t dwOption, uint32_t* pdwValue,
                                     uint32_t* pdwLength) = 0;
    virtual HRESULT CloseSession(uint16_t wSessionID) = 0;

    // This address goes first among a link's, whatever its ping. Always S_OK.
    virtual HRESULT SetPreferAddr(uint32_t dwIP) = 0;
    // As CreateSession. A SESSION_TYPE_UNSEQUENCED session then sends from the socket of that UDP
    // listen; with an id that names none it has a socket of its own.
    virtual uint16_t CreateSessionWithListen(const char* pszAddrLink, uint32_t dwSessionType,
                                             uint16_t wDstAppID, const NotifyInfo* pNotify,
                                             uint32_t dwUdpListen) = 0;
    // As CreateSessionWithListen; bShareTcp has no effect.
    virtual uint16_t CreateSessionEx(const char* pszAddrLink, uint32_t dwSessionType,
                                     uint16_t wDstAppID, const NotifyInfo* pNotify,
                                     uint32_t dwUdpListen, BOOL bShareTcp) = 0;
    // The link's addresses of the types in the mask, best first, and their number. Blocks for the
    // names and the pings. The list goes back to FreeServerAddrList; with no address it is null.
    // 0 also for a null link or list pointer, or a link that cannot be listed, and then *ppList
    // is left as it was: set it to null first.
    virtual uint32_t GetServerAddrList(const char* pszAddrLink, uint32_t dwAddrTypeMask,
                                       uint32_t dwReserved1, uint32_t dwReserved2,
                                       ServerAddr** ppList) = 0;
    // Null is ignored. Always S_OK.
    virtual HRESULT FreeServerAddrList(ServerAddr* pList) = 0;
    // IWNetwork::SetPacedCtr, with its result; WNET_ERR_NOT_INIT before Start.
    virtual uint32_t InitPacedCtr(BOOL bPacedCtr, uint32_t dwBitrate) = 0;

    // E_NOTIMPL.
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0;
    virtual HRESULT Reserved3(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) = 0;
    virtual HRESULT Reserved4() = 0;

    // For a change of network: forgets the pings, the preferred address and what was known of
    // names, and switches the cache of names off. Always TRUE.
    //
    // The setting "kestrum.net.dns.async", when false, leaves every name to the system's resolver.
    // It is read here and at start-up, which is before a host can call IConfigCenter::Set. So
    // either put it in the configuration centre's override file, or set it and then call this.
    virtual BOOL ResetNetWorkProbe() = 0;
    // Keeps the system resolver's answers for 300 s. Always S_OK.
    virtual HRESULT EnableDnsCache(BOOL bEnable) = 0;
    virtual HRESULT SendSessionDataV(uint16_t wSessionID, const void* const* ppBuffers,
                                     const uint32_t* pdwLengths, uint32_t dwCount) = 0;
    // The only type is SESSION_MANAGER_PARAM_SHARED_UDP; another gives E_INVALIDARG, and a null
    // record E_POINTER. Both work before Start too.
    virtual HRESULT SetSessionManagerParam(uint32_t nParamType,
                                           const SessionManagerParam* pParam) = 0;
    virtual HRESULT GetSessionManagerParam(uint32_t nParamType, SessionManagerParam* pParam) = 0;
};
