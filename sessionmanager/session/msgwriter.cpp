#include "sessionmanager/session/msgwriter.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "kestrum/session.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionlog.h"

namespace {

uint8_t TypeOf(ISessionSecurity* pSecurity) {
    return pSecurity ? pSecurity->GetType() : uint8_t{SESSION_SECURITY_NONE};
}

void Gather(MessagePieces message, uint8_t* pOutput) {
    for (size_t i = 0; i < message.lengths.size(); ++i) {
        pOutput = std::copy_n(static_cast<const uint8_t*>(message.ppBuffers[i]), message.lengths[i],
                              pOutput);
    }
}

HRESULT ToResult(uint32_t nNetworkResult) {
    switch (nNetworkResult) {
        case WNET_OK:
            return S_OK;
        case WNET_ERR_PARAM:
            return E_INVALIDARG;
        case WNET_ERR_BUFFER_FULL:
            return E_PENDING;
        default:
            return E_FAIL;
    }
}

}  // namespace

BOOL CMsgWriter::Init(IWNetwork* pNetwork, IMemoryAllocator* pAllocator) {
    if (!pNetwork || !pAllocator) return FALSE;
    m_pNetwork = pNetwork;
    m_pAllocator = pAllocator;
    return TRUE;
}

void CMsgWriter::Uninit() {
    m_pNetwork = nullptr;
    m_pAllocator = nullptr;
}

uint64_t CMsgWriter::SumLengths(std::span<const uint32_t> lengths) {
    return std::accumulate(lengths.begin(), lengths.end(), uint64_t{0});
}

uint64_t CMsgWriter::DataPacketSize(uint64_t nLength, size_t nHeaderSize,
                                    ISessionSecurity* pSecurity) {
    return nHeaderSize + EncryptedLength(TypeOf(pSecurity), nLength);
}

RefPtr<IWBuffer> CMsgWriter::MakeSessionData(Addressee to, uint16_t wSeq,
                                             ISessionSecurity* pSecurity, uint8_t bSessionType,
                                             MessagePieces message) const {
    const bool bSequenced = bSessionType == SESSION_TYPE_RELIABLE;
    const size_t nHeaderSize = bSequenced ? kSequencedHeaderSize : kHeaderSize;
    const uint64_t nLength = SumLengths(message.lengths);
    const uint64_t nSize = DataPacketSize(nLength, nHeaderSize, pSecurity);
    if (nSize > kMaxSequencedPacketSize) return nullptr;
    const auto dwSize = static_cast<uint32_t>(nSize);

    RefPtr<IWBuffer> pPacket = Alloc(dwSize);
    if (!pPacket) {
        SESSION_ERROR("MakeSessionData alloc memory failed,dst sessionid = %d,size = %d.\n",
                      to.wSessionID, dwSize);
        return nullptr;
    }
    const std::span packet(pPacket->Buffer(), dwSize);
    WriteHeader(packet, kPacketData, to);
    if (bSequenced) SetDataSeq(pPacket.Get(), wSeq);

    switch (WritePayload(packet.subspan(nHeaderSize), pSecurity, message)) {
        case PayloadResult::kWritten:
            return pPacket;
        case PayloadResult::kNoMemory:
            SESSION_ERROR("MakeSessionData alloc memory failed,dst sessionid = %d,size = %d",
                          to.wSessionID, static_cast<uint32_t>(nLength));
            break;
        case PayloadResult::kEncryptFailed:
            SESSION_ERROR(
                "MakeSessionData encrypt data failed,dst sessionid = %d,size = %d,security type = %d.\n",
                to.wSessionID, dwSize, TypeOf(pSecurity));
            break;
    }
    return nullptr;
}

uint32_t CMsgWriter::FillUnReliableSessionData(std::span<uint8_t> packet, Addressee to,
                                               ISessionSecurity* pSecurity,
                                               MessagePieces message) const {
    const uint64_t nSize = DataPacketSize(SumLengths(message.lengths), kHeaderSize, pSecurity);
    const auto dwSize = static_cast<uint32_t>(nSize);
    if (nSize > packet.size()) {
        SESSION_ERROR("FillUnReliableSessionData nRetDataLen:%d < dstBufferLen:%d", dwSize,
                      static_cast<uint32_t>(packet.size()));
        return 0;
    }
    packet = packet.first(dwSize);
    WriteHeader(packet, kPacketData, to);

    const PayloadResult result = WritePayload(packet.subspan(kHeaderSize), pSecurity, message);
    if (result == PayloadResult::kEncryptFailed) {
        SESSION_ERROR(
            "FillUnReliableSessionData encrypt data failed,dst sessionid = %d,size = %d,security type = %d",
            to.wSessionID, dwSize, TypeOf(pSecurity));
    }
    return result == PayloadResult::kWritten ? dwSize : 0;
}

// The payload has exactly the room that the message needs.
CMsgWriter::PayloadResult CMsgWriter::WritePayload(std::span<uint8_t> payload,
                                                   ISessionSecurity* pSecurity,
                                                   MessagePieces message) const {
    if (TypeOf(pSecurity) == SESSION_SECURITY_NONE) {
        Gather(message, payload.data());
        return PayloadResult::kWritten;
    }

    const auto dwLength = static_cast<uint32_t>(SumLengths(message.lengths));
    const uint8_t* pPlain = nullptr;
    RefPtr<IWBuffer> pGathered;
    // An empty message may come without a pointer, which the transforms refuse.
    if (message.lengths.size() == 1 && dwLength != 0) {
        pPlain = static_cast<const uint8_t*>(message.ppBuffers[0]);
    } else {
        pGathered = Alloc(dwLength);
        if (!pGathered) return PayloadResult::kNoMemory;
        Gather(message, pGathered->Buffer());
        pPlain = pGathered->Buffer();
    }

    uint32_t dwInUsed = 0;
    uint32_t dwOutUsed = 0;
    const BOOL bDone = pSecurity->Encrypt(pPlain, dwLength, &dwInUsed, payload.data(),
                                          static_cast<uint32_t>(payload.size()), &dwOutUsed);
    return bDone ? PayloadResult::kWritten : PayloadResult::kEncryptFailed;
}

void CMsgWriter::SetDataSeq(IWBuffer* pPacket, uint16_t wSeq) {
    WriteDataSeq({pPacket->Buffer(), kSequencedHeaderSize}, wSeq);
    pPacket->SetUserData(wSeq);
}

RefPtr<IWBuffer> CMsgWriter::MakeSessionRequest(uint16_t wDstAppID, uint16_t wSrcSessionID,
                                                uint8_t bSessionType) const {
    std::vector<uint8_t> offered(GetMaxSecurityTypeCount());
    offered.resize(GetSupportedSecurityTypes(offered.data(), GetMaxSecurityTypeCount()));
    return CopyOf(WriteConnectRequest({.bSessionType = bSessionType,
                                       .wDstAppID = wDstAppID,
                                       .wSrcSessionID = wSrcSessionID,
                                       .securityTypes = offered}));
}

RefPtr<IWBuffer> CMsgWriter::MakeReconnectRequest(const SessionReconnectRequest& request) const {
    return CopyOf(WriteReconnectRequest(request));
}

// With that data length.
RefPtr<IWBuffer> CMsgWriter::Alloc(uint32_t dwSize) const {
    RefPtr<IWBuffer> pBuffer;
    if (!m_pAllocator || FAILED(m_pAllocator->Alloc(dwSize, pBuffer.Receive()))) return nullptr;
    pBuffer->SetDataLen(dwSize);
    return pBuffer;
}

RefPtr<IWBuffer> CMsgWriter::CopyOf(ByteView packet) const {
    RefPtr<IWBuffer> pBuffer = Alloc(static_cast<uint32_t>(packet.size()));
    if (pBuffer) std::ranges::copy(packet, pBuffer->Buffer());
    return pBuffer;
}

HRESULT CMsgWriter::SendData(ByteView packet, const Route& route, bool bUrgent) const {
    if (route.dwSock == 0) return E_HANDLE;
    if (!m_pNetwork) return E_POINTER;
    const auto dwLength = static_cast<uint32_t>(packet.size());
    if (!route.bTcp) {
        return ToResult(m_pNetwork->SendUdpData(route.dwSock, packet.data(), dwLength,
                                                route.dwRemoteIP, route.wRemotePort));
    }
    if (bUrgent) {
        return ToResult(m_pNetwork->SendTcpUrgentData(route.dwSock, packet.data(), dwLength));
    }
    return ToResult(m_pNetwork->SendTcpData(route.dwSock, packet.data(), dwLength));
}

HRESULT CMsgWriter::SendBuffer(ByteView packet, const Route& route) const {
    return SendData(packet, route, /*bUrgent=*/false);
}

HRESULT CMsgWriter::SendWBuffer(IWBuffer* pPacket, const Route& route) const {
    return pPacket ? SendBuffer({pPacket->Buffer(), pPacket->DataLen()}, route) : E_POINTER;
}

HRESULT CMsgWriter::SendSessionResponse(const SessionConnectResponse& response,
                                        const Route& route) const {
    return SendBuffer(WriteConnectResponse(response), route);
}

HRESULT CMsgWriter::SendAck(AckBatch& acks, const Route& route) const {
    return SendBuffer(acks.Take(), route);
}

HRESULT CMsgWriter::SendBye(Addressee to, const Route& route) const {
    return SendUrgentHeader(kPacketBye, to, route);
}

HRESULT CMsgWriter::SendHeartbeat(Addressee to, const Route& route) const {
    return SendUrgentHeader(kPacketHeartbeat, to, route);
}

HRESULT CMsgWriter::SendHeartbeatAck(Addressee to, const Route& route) const {
    return SendUrgentHeader(kPacketHeartbeatAck, to, route);
}

HRESULT CMsgWriter::SendUrgentHeader(SessionPacketType type, Addressee to,
                                     const Route& route) const {
    std::array<uint8_t, kHeaderSize> packet;
    WriteHeader(packet, type, to);
    return SendData(packet, route, /*bUrgent=*/true);
}

void CMsgWriter::SendUdpPing(uint32_t dwSock, uint32_t dwIP, uint16_t wPort) const {
    SendBuffer(WritePing({dwIP, static_cast<uint32_t>(GetTickCount())}, kPacketPing),
               {.dwSock = dwSock, .dwRemoteIP = dwIP, .wRemotePort = wPort});
}

void CMsgWriter::SendUdpPingReply(const SessionPingPacket& ping, const Route& route) const {
    SendBuffer(WritePing(ping, kPacketPingReply), route);
}
