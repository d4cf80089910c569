#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "baselib/wlock.h"
#include "kestrum/network.h"
#include "platform/socketio.h"
#include "wnetwork/netevent.h"
#include "wnetwork/socket/iwsock.h"
#include "wnetwork/socket/logthrottle.h"
#include "wnetwork/udp/udppacket.h"
#include "wnetwork/udp/udprelay.h"
#include "wnetwork/udp/udpsendlist.h"

namespace WNET_NETWORK {

// One bound UDP socket, with its send list and its events. A subclass moves the datagrams, and
// calls Close in its own destructor. Results are WNET_RESULT codes.
//
// The object is pooled: SetSockId, SetAllocator and CreateSock begin a life, and Close ends it.
// These overlap no other call except PopupMsg; the rest are safe from any thread. Every
// notification is made under the receive lock.
class CUdpSock : public IWSock {
public:
    static constexpr uint32_t kDefaultSendLimit = 0x80000;
    static constexpr uint32_t kEventQueueCapacity = 8000;
    // What is asked of the pool. A datagram may fill the larger buffer that it hands out.
    static constexpr uint32_t kRecvBufferSize = 1500;

    ~CUdpSock() override { CUdpSock::Close(); }

    int OnConnect() override { return 0; }
    int OnAccept() override { return 0; }
    int OnRead() override { return m_bClosed ? 0 : OnReadable(); }
    int OnWrite() override { return m_bClosed ? 0 : OnWritable(); }
    // Calling it again repeats a report that found no room or was not delivered.
    int OnClose() override;
    platform::Socket GetSocket() override { return m_sock.Get(); }
    void WaitSendDone() override;
    uint32_t GetSockId() override { return m_dwSockId; }
    long GetEventMask() override;

    virtual uint32_t SetUserData(uint32_t dwUserData);
    // Safe at any moment, also when the object has been closed or has passed to another id than
    // dwSock since the caller looked it up.
    virtual WNET_EVENT* PopupMsg(uint32_t dwSock);
    virtual uint32_t LeaveGroup(uint32_t dwGroupIP);
    virtual uint32_t JoinGroup(uint32_t dwGroupIP);
    virtual uint32_t GetBindIp() const { return m_local.dwIP; }
    virtual uint16_t GetBindPort() const { return m_local.wPort; }
    virtual void SetSockId(uint32_t dwSockId) { m_dwSockId = dwSockId; }
    virtual uint32_t GetSockOpt(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength);
    virtual uint32_t SetSockOpt(uint32_t dwOption, const uint32_t* pdwValue, uint32_t* pdwLength);
    // Past the send list and the relay. 0 when it was sent or would have blocked, else -1.
    virtual int SendTo(const void* pData, uint32_t dwLength, uint32_t dwIP, uint16_t wPort);
    virtual uint32_t SendData(const void* pData, uint32_t dwLength, uint32_t dwIP, uint16_t wPort);
    // Drops what is queued in both directions, without an event.
    virtual void Close();
    virtual uint32_t SetNotify(const NotifyInfo* pNotify);
    // The handle is a blocking one until a work thread takes it.
    virtual uint32_t CreateSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                                const NotifyInfo* pNotify, uint32_t dwUserData);
    // Both are borrowed. The pacer may be null.
    virtual uint32_t SetAllocator(CUdpPackAllocator* pPacketPool, PacedSender* pPacer);
    virtual BOOL IsClosed() const { return m_bClosed; }
    virtual BOOL IsAsyncSend() const { return m_bAsyncSend; }
    virtual void FlushSendQueue() {}

    bool IsPaced() const { return m_sendList.GetPacer() != nullptr; }

    // Lets PopupMsg read the handle, which by now is non-blocking and known under its id.
    void OnRegistered() { m_bRegistered = true; }

protected:
    // Called by PopupMsg under the receive lock, on an open and registered socket, when nothing
    // has arrived for a while.
    virtual void CheckRecv() {}
    // Called by Close, also where the start never came.
    virtual void StopSendThread() {}
    // The last step of CreateSock, which fails with it.
    virtual bool StartSendThread() { return true; }
    // Turns the filled receive buffer into an event, under the receive lock. The buffer is left
    // for the next datagram when this one is not wanted.
    virtual void PushRecvData(uint32_t dwIP, uint16_t wPort);

    // Negative for a failure.
    virtual int OnReadable() { return 0; }
    virtual int OnWritable() { return 0; }
    virtual int KickSend() { return 0; }
    virtual int RecvData() { return 0; }

    // No relay when the proxy grants none: the socket then works directly.
    virtual UdpRelay OpenRelay(const WNET_PROXY_INFO& proxy, uint16_t wBindPort);

    // Whether the arguments of SendData, and the socket, will do at all.
    uint32_t CheckSend(const void* pData, uint32_t dwLength, Endpoint destination) const;
    // The datagram as it goes out: directly, or with a header to the relay.
    uint32_t MakePacket(std::span<const uint8_t> data, Endpoint destination, PacketPtr* pPacket);

    // Constant during a life.
    platform::UniqueSocket m_sock;
    uint32_t m_dwSockId = 0;
    UdpRelay m_relay;

    UdpSendList m_sendList;

    VIDIZAVO::WLock m_recvLock;
    BufferPtr m_recvBuffer;  // Guarded by m_recvLock.

private:
    enum class CloseReport { kNone, kWaitingForRoom, kUndelivered, kDone };

    bool OpenHandle(Endpoint local);
    bool SetDefaultOptions();
    void SetSendLimit(uint32_t dwAsked);
    uint32_t MakeRoom(Endpoint destination);
    bool IsRecvOverdue() const;
    void CatchUp();

    // Constant during a life.
    Endpoint m_local;
    bool m_bAsyncSend = false;
    CUdpPackAllocator* m_pPacketPool = nullptr;

    std::atomic<bool> m_bClosed = true;
    std::atomic<bool> m_bRegistered = false;
    std::atomic<CloseReport> m_closeReport = CloseReport::kDone;
    std::atomic<uint32_t> m_dwSendLimit = kDefaultSendLimit;
    std::atomic<uint32_t> m_dwLastRecvTime = 0;
    LogThrottle m_fullReport;
    SockEventQueue m_events{kEventQueueCapacity};
};

}  // namespace WNET_NETWORK
