#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/wlock.h"
#include "wnetwork/managers.h"
#include "wnetwork/netevent.h"
#include "wnetwork/socket/iwsock.h"
#include "wnetwork/tcp/tcpsendqueue.h"

namespace WNET_NETWORK {

// One TCP connection: its state, its send queue and its events. A subclass moves the bytes.
// Results are WNET_RESULT codes.
//
// CreateSock, AttachSock and Close need the socket to themselves, except that PopupMsg may be
// called at any moment, also from a notification callback. Everything else is thread-safe. Lock
// order: m_recvLock, m_sendLock, the event queue's.
class CTcpSock : public IWSock {
public:
    static constexpr uint32_t kRecvBufferSize = 8192;
    static constexpr uint32_t kEventCapacity = 1000;
    // Reading stops at this many events, which leaves room for a send-complete and the close.
    static constexpr uint32_t kReadStopCount = kEventCapacity - 2;
    // Sending stops at this many. Both go on when the owner has taken the queue below it.
    static constexpr uint32_t kSendStopCount = kEventCapacity * 8 / 10;
    static constexpr uint32_t kDefaultSendLimit = 0x40000;
    static constexpr uint32_t kDefaultIdleTimeoutMs = 900000;

    // The object keeps its id from one connection to the next; 0 until it has one.
    void SetSockId(uint32_t dwId) { m_dwId = dwId; }

    // With the time-out 0 the socket counts as connected only from OnConnect on, which is the
    // caller's to call when *pbConnectedNow is set.
    uint32_t CreateSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                        const NotifyInfo* pNotify, uint32_t dwUserData, BOOL* pbConnectedNow);
    // Owns the handle from here on, also after a failure, unless DetachHandle takes it back.
    uint32_t AttachSock(const AcceptRecord* pRecord);
    void DetachHandle() { static_cast<void>(m_sock.Release()); }
    // Hands an accepted socket to its owner, who is told of the events that it holds.
    void OnAcceptConfirmed();
    uint32_t GetAcceptSerial() const { return m_dwAcceptSerial; }
    // Drops all that is queued, without an event. The object can then be used again.
    uint32_t Close();

    uint32_t SendData(const void* pData, uint32_t dwLength, BOOL bForce);
    WNET_EVENT* PopupMsg(uint32_t dwReserved = 0);
    uint32_t SetNotify(const NotifyInfo* pNotify);
    uint32_t SetUserData(uint32_t dwUserData);
    uint32_t PauseRecv(BOOL bPause);
    uint32_t GetSockOpt(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength);
    uint32_t SetSockOpt(uint32_t dwOption, const uint32_t* pdwValue, uint32_t* pdwLength);

    bool IsConnected() const { return m_bConnected; }
    // A socket is not idle while data waits for its owner to resume or to catch up.
    BOOL IsTimeout();
    // Reports an idle socket closed, and repeats the word of a close or of a full event queue that
    // did not get through.
    void Sweep();

    int OnConnect() override;
    int OnAccept() override { return 0; }
    int OnRead() override { return DoRead(); }
    int OnWrite() override { return m_bClosed ? 0 : DoWrite(); }
    int OnClose() override;
    platform::Socket GetSocket() override { return m_sock.Get(); }
    void WaitSendDone() override;
    uint32_t GetSockId() override { return m_dwId; }
    long GetEventMask() override;
    int OnWake() override;
    bool ReadyToClose() override;

    // The bytes that went out past the send queue, or -1.
    virtual int SendDirect(const void* /*pData*/, uint32_t /*dwLength*/) { return 0; }
    // Reads when nothing has come for 5 s.
    virtual int CheckIdleRecv() { return 0; }

protected:
    virtual void OnAttached() {}
    virtual void OnClosing() {}  // the handle has just been closed
    virtual void OnAcceptDone() {}
    virtual void OnCreated() {}
    virtual void OnConnected() {}

    // A negative result means that the connection has ended.
    virtual int DoRead() { return 0; }
    virtual int DoWrite() { return 0; }
    virtual int FlushSendQueue() { return 0; }
    virtual int RecvData() { return 0; }

    // Under m_recvLock, after CanDeliver. False when the data is lost for want of memory.
    virtual bool InternalOnRecvedData(BufferPtr buffer, uint32_t dwLength);
    // Under m_sendLock.
    virtual void OnSendPieceDone();

    // Under m_recvLock: whether bytes have arrived that are not events yet.
    virtual bool HasUnreadData() { return false; }
    // Has OnWake called soon, on the thread that drives the socket. Any lock may be held.
    virtual void Wake() {}

    // When a full event queue is the obstacle, Wake follows once it has drained.
    bool CanDeliver() { return !m_bPaused && !StallAt(kReadStopCount); }
    bool IsSendHeldBack() { return !m_bClosed && StallAt(kSendStopCount); }

    // Under m_recvLock.
    bool IsConnecting() const { return m_phase == Phase::kConnecting; }
    // Under m_recvLock. Makes an event of the receive buffer and takes a new one. False when
    // reading cannot go on.
    bool DeliverRecvBuffer(uint32_t dwLength);
    // Under m_sendLock. Tells a sender that was refused to try again.
    void ReportWritable();
    // Under m_sendLock. Nothing more is sent; the close follows what has been received.
    void BreakStream();

    std::atomic<bool> m_bClosed = true;  // Written under both locks.
    std::atomic<bool> m_bPaused = false;
    std::atomic<bool> m_bEnding = false;  // the close waits only for the unread data
    std::atomic<uint32_t> m_dwLastActivity = 0;

    VIDIZAVO::WLock m_recvLock;
    BufferPtr m_recvBuffer;  // Guarded by m_recvLock. Null when reading is over.

    VIDIZAVO::WLock m_sendLock;
    TcpSendQueue m_sendQueue;    // Guarded by m_sendLock.
    bool m_bSendBroken = false;  // Guarded by m_sendLock.

private:
    // Who hears of the socket, and what its end is called.
    enum class Phase {
        kConnecting,
        kEstablished,  // up, but OnConnect has not been called
        kAccepting,    // not confirmed yet: it reports to the listen thread
        kOwned,
    };

    uint32_t Open(Phase phase, const NotifyInfo& notify, uint32_t dwUserData);
    bool IsAccepting() const { return m_phase == Phase::kAccepting; }
    void UpdateLocalAddr();
    EventPtr MakeSockEvent(uint32_t nEventType) const;
    bool StallAt(uint32_t dwEventCount);
    void EndConnection();
    void ReportClose();
    uint32_t SendOrQueue(std::span<const uint8_t> data);
    std::atomic<uint32_t>* FindOwnOption(uint32_t dwOption);

    uint32_t m_dwId = 0;
    uint32_t m_dwAcceptSerial = kNoAcceptSerial;
    platform::UniqueSocket m_sock;
    Endpoint m_local;  // Written under m_recvLock, before m_bConnected is set.
    Endpoint m_remote;
    SockEventQueue m_events{kEventCapacity};

    std::atomic<bool> m_bConnected = false;
    std::atomic<bool> m_bStalled = false;  // reading or sending waits for events to be taken
    std::atomic<uint32_t> m_dwSendLimit = kDefaultSendLimit;
    std::atomic<uint32_t> m_dwIdleTimeoutMs = kDefaultIdleTimeoutMs;

    Phase m_phase = Phase::kConnecting;  // Guarded by m_recvLock.
    NotifyInfo m_acceptNotify;           // Guarded by m_recvLock.
    bool m_bCloseQueued = false;         // Guarded by m_recvLock.
    bool m_bCloseNotified = true;        // Guarded by m_recvLock.

    bool m_bWantWrite = false;  // Guarded by m_sendLock.
};

}  // namespace WNET_NETWORK
