#pragma once

#include <cstdint>
#include <span>

#include "kestrum/memory.h"
#include "kestrum/network.h"
#include "kestrum/refptr.h"
#include "sessionmanager/netevents.h"
#include "sessionmanager/packets.h"
#include "sessionmanager/session/ackbatch.h"

class ISessionSecurity;

// An application's message, in the pieces that it was given in.
struct MessagePieces {
    const void* const* ppBuffers = nullptr;
    std::span<const uint32_t> lengths;
};

// Builds and sends packets. Thread-safe between Init and Uninit.
//
// A send gives S_OK, E_HANDLE without a socket, E_INVALIDARG, E_PENDING while the socket's queue is
// full, or E_FAIL. It is never repeated. A null security object leaves the payload as it is.
class CMsgWriter {
public:
    BOOL Init(IWNetwork* pNetwork, IMemoryAllocator* pAllocator);
    void Uninit();

    // Wide enough not to wrap.
    static uint64_t SumLengths(std::span<const uint32_t> lengths);
    // The size of the data packet for a message of that length.
    static uint64_t DataPacketSize(uint64_t nLength, size_t nHeaderSize,
                                   ISessionSecurity* pSecurity);

    // Sequenced for SESSION_TYPE_RELIABLE, with the number as the buffer's user value too. Null
    // when it cannot be built, as when its size would not fit the size field.
    RefPtr<IWBuffer> MakeSessionData(Addressee to, uint16_t wSeq, ISessionSecurity* pSecurity,
                                     uint8_t bSessionType, MessagePieces message) const;
    // The packet's length; 0 when it does not fit or cannot be built.
    uint32_t FillUnReliableSessionData(std::span<uint8_t> packet, Addressee to,
                                       ISessionSecurity* pSecurity, MessagePieces message) const;
    static void SetDataSeq(IWBuffer* pPacket, uint16_t wSeq);

    // Null when there is no memory. The connect request offers every security type.
    RefPtr<IWBuffer> MakeSessionRequest(uint16_t wDstAppID, uint16_t wSrcSessionID,
                                        uint8_t bSessionType) const;
    RefPtr<IWBuffer> MakeReconnectRequest(const SessionReconnectRequest& request) const;

    // A TCP socket takes urgent data beyond its queue's limit.
    HRESULT SendData(ByteView packet, const Route& route, bool bUrgent) const;
    HRESULT SendBuffer(ByteView packet, const Route& route) const;
    HRESULT SendWBuffer(IWBuffer* pPacket, const Route& route) const;

    HRESULT SendSessionResponse(const SessionConnectResponse& response, const Route& route) const;
    // Empties the batch, also when it fails.
    HRESULT SendAck(AckBatch& acks, const Route& route) const;

    // These three are urgent.
    HRESULT SendBye(Addressee to, const Route& route) const;
    HRESULT SendHeartbeat(Addressee to, const Route& route) const;
    HRESULT SendHeartbeatAck(Addressee to, const Route& route) const;

    void SendUdpPing(uint32_t dwSock, uint32_t dwIP, uint16_t wPort) const;
    void SendUdpPingReply(const SessionPingPacket& ping, const Route& route) const;

private:
    RefPtr<IWBuffer> Alloc(uint32_t dwSize) const;
    RefPtr<IWBuffer> CopyOf(ByteView packet) const;
    HRESULT SendUrgentHeader(SessionPacketType type, Addressee to, const Route& route) const;

    enum class PayloadResult { kWritten, kNoMemory, kEncryptFailed };
    PayloadResult WritePayload(std::span<uint8_t> payload, ISessionSecurity* pSecurity,
                               MessagePieces message) const;

    IWNetwork* m_pNetwork = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
};
