/*
 * Runs the life of a pooled UDP socket and the parts of sending and receiving that do not depend
 * on how datagrams are moved. SendData checks its arguments, makes room, builds a packet, queues
 * it and calls the subclass's KickSend; on the way in, the subclass fills m_recvBuffer and
 * PushRecvData turns it into an event for PopupMsg. The receive lock covers that buffer, the
 * notifications and the teardown in Close. It is taken again by a thread that already holds it, as
 * when PopupMsg reaches OnClose through CatchUp, so it has to be recursive.
 */
#include "wnetwork/udp/udpsock.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "baselib/netutil.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/proxy/proxyapi.h"
#include "wnetwork/socket/sockoptions.h"

namespace WNET_NETWORK {

using platform::LastSocketError;
using platform::SetSocketOption;
using platform::SocketOption;
using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

namespace {

constexpr uint32_t kMulticastTtl = 64;
constexpr uint32_t kSystemBufferSize = 0x100000;
constexpr uint32_t kRecvOverdueMs = 5000;
// With the poll interval below, WaitSendDone gives up after about 1 s.
constexpr int kSendDonePolls = 10;
constexpr DWORD kSendDonePollMs = 100;

// A paced socket can queue 0.4 s of the rate: bit/s divided by this gives the bytes.
constexpr uint32_t kPacedLimitDivisor = 20;

// The options that only a UDP socket passes on to the system.
std::optional<SocketOption> ToDatagramOption(uint32_t dwOption) {
    if (dwOption == WNET_OPT_RECV_BUFFER) WNET_LOG(kNoRecvBufferOptionText);
    switch (dwOption) {
        case WNET_OPT_MULTICAST_TTL:
            return SocketOption::kMulticastTtl;
        case WNET_OPT_MULTICAST_LOOP:
            return SocketOption::kMulticastLoop;
        case WNET_OPT_BROADCAST:
            return SocketOption::kBroadcast;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Needed for each life, because Close forgets the packet pool. Without it CheckSend refuses all
// data with WNET_ERR_NO_ALLOCATOR.
uint32_t CUdpSock::SetAllocator(CUdpPackAllocator* pPacketPool, PacedSender* pPacer) {
    if (!pPacketPool) return WNET_ERR_PARAM;
    m_pPacketPool = pPacketPool;
    m_sendList.SetPacer(pPacer);
    return WNET_OK;
}

uint32_t CUdpSock::CreateSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                              const NotifyInfo* pNotify, uint32_t dwUserData) {
    if (!pNotify || wPort == 0) return WNET_ERR_PARAM;
    const WNET_PROXY_INFO proxy = CGlobalConfig::GetProxy();
    // UDP can only go through a SOCKS5 proxy; with another kind the call fails rather than bypass
    // it.
    if (proxy.type != WNET_PROXY_NONE && proxy.type != WNET_PROXY_SOCKS5) return WNET_ERR_FAIL;

    if (!OpenHandle({dwIP, wPort}) || !SetDefaultOptions()) {
        // Close also drops the packet pool, so SetAllocator must be called again before another
        // attempt.
        Close();
        return WNET_ERR_FAIL;
    }
    if (proxy.type == WNET_PROXY_SOCKS5) m_relay = OpenRelay(proxy, wPort);
    m_local = {dwIP, wPort};
    m_bAsyncSend = bAsyncSend != FALSE;
    // The event queue opens before m_bClosed turns false, since from then on OnRead and OnWrite
    // pass calls through. The send thread starts last, when everything it could use is in place.
    m_events.Open(m_dwSockId, *pNotify, dwUserData);
    m_closeReport = CloseReport::kNone;
    m_bClosed = false;
    if (!StartSendThread()) {
        Close();
        return WNET_ERR_FAIL;
    }
    WNET_LOG("Create udp sock success,sockID = %d,winsock = %d,bind ip = %s,port = %d.\n",
             m_dwSockId, static_cast<int>(m_sock.Get()), IPToString(dwIP).c_str(), wPort);
    return WNET_OK;
}

bool CUdpSock::OpenHandle(Endpoint local) {
    m_sock.Reset(platform::OpenSocket(platform::SocketType::kUdp));
    if (!m_sock) {
        const int nError = LastSocketError();
        WNET_LOG("socket failed,error = %d.\n", nError);
        return false;
    }
    if (!platform::Bind(m_sock.Get(), local)) {
        const int nError = LastSocketError();
        WNET_LOG("udp sock %d bind ip %d port %d failed, error = %d.\n", m_dwSockId, local.dwIP,
                 local.wPort, nError);
        return false;
    }
    return true;
}

bool CUdpSock::SetDefaultOptions() {
    const platform::Socket sock = m_sock.Get();
    // Broadcast starts switched off; a caller enables it with WNET_OPT_BROADCAST.
    if (!SetSocketOption(sock, SocketOption::kBroadcast, FALSE)) {
        const int nError = LastSocketError();
        WNET_LOG("setsockopt SO_BROADCAST failed,error = %d.\n", nError);
        return false;
    }
    if (!SetSocketOption(sock, SocketOption::kMulticastTtl, kMulticastTtl)) {
        const int nError = LastSocketError();
        WNET_LOG("setsockopt IP_MULTICAST_TTL failed,error = %d.\n", nError);
        return false;
    }
    // These three are best effort: the socket is usable without them, so their results do not fail
    // the creation.
    SetSocketOption(sock, SocketOption::kMulticastLoop, FALSE);
    SetSocketOption(sock, SocketOption::kSendBuffer, kSystemBufferSize);
    SetSocketOption(sock, SocketOption::kReceiveBuffer, kSystemBufferSize);
    return true;
}

// The control connection moves into the relay object, so the association lasts until Close
// replaces m_relay.
UdpRelay CUdpSock::OpenRelay(const WNET_PROXY_INFO& proxy, uint16_t wBindPort) {
    Endpoint address;
    platform::UniqueSocket control = Socks5UdpAssociate(wBindPort, proxy, address);
    return {std::move(control), address};
}

void CUdpSock::Close() {
    m_bClosed = true;
    // Runs before the lock is taken, as a send thread waiting for that lock could not finish while
    // it is held here. It must also end before the handle and the list go. From the base
    // destructor this call reaches only the empty base version, which is why a subclass calls
    // Close itself.
    StopSendThread();

    // PopupMsg may be reading the handle.
    WAutoLock lock(&m_recvLock);
    m_bRegistered = false;
    // Makes a later OnClose return at once, so that a deliberate Close yields no event.
    m_closeReport = CloseReport::kDone;
    if (m_sock) platform::Shutdown(m_sock.Get());
    m_sock.Reset();
    m_relay = {};
    m_sendList.Clear();
    m_dwSendLimit = kDefaultSendLimit;
    m_fullReport.Reset();
    m_events.Close();
    m_recvBuffer.Reset();
    m_bAsyncSend = false;
    m_pPacketPool = nullptr;
}

// Reports that the connection is gone, at most once with success. kWaitingForRoom and kUndelivered
// let a later call try again, while kDone ends the matter.
int CUdpSock::OnClose() {
    WAutoLock lock(&m_recvLock);
    if (m_closeReport == CloseReport::kDone) return 0;
    // The exchange lets only the first call shut the socket down, however often the report is
    // repeated.
    if (!m_bClosed.exchange(true)) platform::Shutdown(m_sock.Get());

    EventPtr event = MakeEvent(WNET_EVENT_UDP_CLOSED, m_dwSockId, m_local);
    if (!m_events.Push(event)) {
        m_closeReport = CloseReport::kWaitingForRoom;
        return 0;
    }
    // Before the notification, whose callback may take events.
    m_closeReport = CloseReport::kDone;
    if (!m_events.Notify(WNET_EVENT_UDP_CLOSED)) m_closeReport = CloseReport::kUndelivered;
    return 0;
}

void CUdpSock::WaitSendDone() {
    for (int i = 0; i < kSendDonePolls && m_sock && m_sendList.GetBytes() > 0; ++i) {
        Sleep(kSendDonePollMs);
    }
}

// FD_WRITE is asked for only while something is queued: an idle UDP socket is nearly always
// writable and would be reported for nothing.
long CUdpSock::GetEventMask() {
    return FD_READ | FD_CLOSE | (m_sendList.GetBytes() > 0 ? FD_WRITE : 0);
}

uint32_t CUdpSock::SetUserData(uint32_t dwUserData) {
    m_events.SetUserData(dwUserData);
    return WNET_OK;
}

uint32_t CUdpSock::SetNotify(const NotifyInfo* pNotify) {
    if (!pNotify) return WNET_ERR_PARAM;
    // Notifications are made under this lock, so once the call returns no other thread is still in
    // a callback of the old target.
    WAutoLock lock(&m_recvLock);
    m_events.SetNotify(*pNotify);
    return WNET_OK;
}

uint32_t CUdpSock::JoinGroup(uint32_t dwGroupIP) {
    if (!m_sock) return WNET_ERR_NOT_INIT;
    // The bound address picks the local interface on which the group is joined; LeaveGroup has to
    // name the same one.
    return platform::JoinGroup(m_sock.Get(), dwGroupIP, m_local.dwIP) ? WNET_OK : WNET_ERR_SOCKET;
}

uint32_t CUdpSock::LeaveGroup(uint32_t dwGroupIP) {
    if (!m_sock) return WNET_ERR_NOT_INIT;
    return platform::LeaveGroup(m_sock.Get(), dwGroupIP, m_local.dwIP) ? WNET_OK : WNET_ERR_SOCKET;
}

uint32_t CUdpSock::GetSockOpt(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength) {
    // This limit is the socket's own and never reaches the system.
    if (dwOption == WNET_OPT_SEND_QUEUE_MAX) {
        return GetWordOption(m_dwSendLimit, pdwValue, pdwLength);
    }
    if (const auto option = ToDatagramOption(dwOption)) {
        return GetSystemOption(m_sock.Get(), *option, pdwValue, pdwLength);
    }
    return GetBufferOption(m_sock.Get(), dwOption, pdwValue, pdwLength);
}

uint32_t CUdpSock::SetSockOpt(uint32_t dwOption, const uint32_t* pdwValue, uint32_t* pdwLength) {
    if (dwOption == WNET_OPT_SEND_QUEUE_MAX) {
        if (!CheckWordOption(pdwValue, pdwLength)) return WNET_ERR_FAIL;
        SetSendLimit(*pdwValue);
        return WNET_OK;
    }
    if (const auto option = ToDatagramOption(dwOption)) {
        if (!pdwLength) return WNET_ERR_FAIL;
        if (!pdwValue || *pdwLength < sizeof(*pdwValue)) return WNET_ERR_SOCKET;
        return SetSocketOption(m_sock.Get(), *option, *pdwValue) ? WNET_OK : WNET_ERR_SOCKET;
    }
    return SetBufferOption(m_sock.Get(), dwOption, pdwValue, pdwLength);
}

// Pacing can raise the limit but not lower it. At 8,000,000 bit/s the floor is 400,000 bytes:
// asking for 65,536 gives 400,000, asking for 524,288 gives 524,288. The bitrate is read only now,
// so a later change of rate leaves the limit as it is.
void CUdpSock::SetSendLimit(uint32_t dwAsked) {
    uint32_t dwLimit = dwAsked;
    const PacedSender* pPacer = m_sendList.GetPacer();
    if (m_bAsyncSend && pPacer && pPacer->IsOn()) {
        dwLimit = std::max(dwLimit, pPacer->GetBitrate() / kPacedLimitDivisor);
    }
    m_dwSendLimit = dwLimit;
    WNET_LOG("set send buffer max size,app size:%d,Correction size:%d.\n", dwAsked, dwLimit);
}

int CUdpSock::SendTo(const void* pData, uint32_t dwLength, uint32_t dwIP, uint16_t wPort) {
    const std::span data(static_cast<const uint8_t*>(pData), dwLength);
    const bool bSent = platform::SendTo(m_sock.Get(), data, {dwIP, wPort}) >= 0;
    return bSent || LastSocketError() == WSAEWOULDBLOCK ? 0 : -1;
}

// An error from the first three steps means that nothing was queued. The last one comes after the
// packet has joined the list.
uint32_t CUdpSock::SendData(const void* pData, uint32_t dwLength, uint32_t dwIP, uint16_t wPort) {
    const Endpoint destination{dwIP, wPort};
    if (const uint32_t dwError = CheckSend(pData, dwLength, destination)) return dwError;
    if (const uint32_t dwError = MakeRoom(destination)) return dwError;

    const std::span data(static_cast<const uint8_t*>(pData), dwLength);
    PacketPtr packet;
    if (const uint32_t dwError = MakePacket(data, destination, &packet)) return dwError;
    m_sendList.Append(std::move(packet));
    return KickSend() < 0 ? WNET_ERR_SOCKET : WNET_OK;
}

uint32_t CUdpSock::CheckSend(const void* pData, uint32_t dwLength, Endpoint destination) const {
    if (!pData || dwLength == 0 || destination.dwIP == 0 || destination.wPort == 0) {
        return WNET_ERR_PARAM;
    }
    return m_pPacketPool ? WNET_OK : WNET_ERR_NO_ALLOCATOR;
}

// Compares what is already queued, without the new datagram, so the list can pass the limit by a
// datagram. With the default of 524,288, a queue of exactly that size still accepts one; a byte
// more first calls KickSend and then looks again.
uint32_t CUdpSock::MakeRoom(Endpoint destination) {
    const uint32_t dwLimit = m_dwSendLimit;
    if (m_sendList.GetBytes() <= dwLimit) return WNET_OK;
    if (KickSend() < 0) return WNET_ERR_SOCKET;
    const uint32_t dwQueued = m_sendList.GetBytes();
    if (dwQueued <= dwLimit) return WNET_OK;
    if (m_fullReport.IsDue()) {
        WNET_LOG(
            "Udp sock send buffer full full,sock = %d,buffer size = %d,max size = %d,destip = %s,destport = %d.\n",
            m_dwSockId, dwQueued, dwLimit, IPToString(destination.dwIP).c_str(), destination.wPort);
    }
    return WNET_ERR_BUFFER_FULL;
}

uint32_t CUdpSock::MakePacket(std::span<const uint8_t> data, Endpoint destination,
                              PacketPtr* pPacket) {
    const bool bRelayed = m_relay.Carries(destination.dwIP);
    const size_t nHeaderSize = bRelayed ? kRelayHeaderSize : 0;
    // The header counts towards the maximum, so a relayed datagram can carry 10 bytes less than a
    // direct one.
    if (data.size() > WNET_MAX_UDP_SEND - nHeaderSize) return WNET_ERR_PARAM;

    // Sized for header and data together, which is why the Append results below need no check. 100
    // bytes of data make a relayed packet of 110.
    PacketPtr packet = m_pPacketPool->AllocPacket(static_cast<uint32_t>(nHeaderSize + data.size()));
    if (!packet) return WNET_ERR_NO_MEMORY;
    if (bRelayed) {
        std::array<uint8_t, kRelayHeaderSize> header{};
        WriteRelayHeader(header, destination);
        packet->Append(header);
    }
    packet->Append(data);
    packet->m_destination = bRelayed ? m_relay.GetAddress() : destination;
    *pPacket = std::move(packet);
    return WNET_OK;
}

// Each early return leaves m_recvBuffer in place, to be filled again by the next datagram.
void CUdpSock::PushRecvData(uint32_t dwIP, uint16_t wPort) {
    if (dwIP == 0 || wPort == 0 || !m_recvBuffer) return;
    Endpoint remote{dwIP, wPort};
    std::span data(m_recvBuffer->GetData(), m_recvBuffer->m_dwLength);
    // A datagram of 110 bytes from the relay becomes 100 bytes of data from the far end named in
    // its header. One from elsewhere keeps its sender and its full length.
    if (m_relay.IsRelay(remote)) {
        const std::optional<Endpoint> farEnd = ReadRelayHeader(data);
        if (!farEnd) return;
        remote = *farEnd;
        data = data.subspan(kRelayHeaderSize);
    }

    EventPtr event = MakeEvent(WNET_EVENT_UDP_DATA, m_dwSockId, m_local, remote);
    if (!event) return;
    // The event takes over the buffer. The data span still points into the same memory, past the
    // header if there was one.
    AttachData(*event, std::move(m_recvBuffer), data);
    // Before the notification, or a callback that takes the event would read on, one level deeper
    // for every datagram.
    m_dwLastRecvTime = timeGetTime();
    if (!m_events.PushData(event)) WNET_LOG("PushMsg failed,sockId = %d.\n", m_dwSockId);
}

// Takes the event first, so the caller gets it, or null, whether or not the catching up below
// happens. The raw pointer passes ownership to the caller.
WNET_EVENT* CUdpSock::PopupMsg(uint32_t dwSock) {
    EventPtr event = m_events.Pop(dwSock);
    const bool bBehind = m_closeReport == CloseReport::kWaitingForRoom || IsRecvOverdue();
    // Never waits: the caller may be a callback that holds another socket's receive lock. What is
    // left undone is for the next call, the work thread or the sweep.
    if (bBehind && m_recvLock.TryLock()) {
        CatchUp();
        m_recvLock.UnLock();
    }
    return event.release();
}

bool CUdpSock::IsRecvOverdue() const {
    // Read before the clock: a newer time stored by another thread in between would make the
    // difference wrap to a huge value. Unsigned subtraction also survives the clock's own wrap:
    // from 0xFFFFFF00 to 0x1400 is 5376 ms, which is overdue.
    const uint32_t dwLastRecvTime = m_dwLastRecvTime;
    return timeGetTime() - dwLastRecvTime >= kRecvOverdueMs;
}

// Tests the state again, since it may have changed before PopupMsg got the lock. Close clears
// m_bRegistered under the same lock, so CheckRecv does not meet a handle that is being closed.
void CUdpSock::CatchUp() {
    if (m_closeReport == CloseReport::kWaitingForRoom) {
        OnClose();
    } else if (m_bRegistered && !m_bClosed) {
        CheckRecv();
    }
}

}  // namespace WNET_NETWORK
