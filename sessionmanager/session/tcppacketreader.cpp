/*
 * Rebuilds whole session packets from a TCP stream that may be cut at any byte. ProcessTcpPacket
 * loops through the stages: it gathers a header, checks it and gets a buffer for the full packet,
 * fills in the body, and hands the packet to the callback. The header count and the packet pointer
 * keep the progress between calls, so the next call goes on where the last one ran out of bytes.
 * Init has to come first, as reading fails without an allocator.
 */
#include "sessionmanager/session/tcppacketreader.h"

#include <algorithm>
#include <utility>

#include "sessionmanager/sessionlog.h"

namespace {

// Shortens the caller's view by what it takes, which is how ProcessTcpPacket tells its caller how
// much was used. Asked for 12 bytes with 5 left, it gives those 5 and leaves the view empty.
ByteView TakeUpTo(size_t nCount, ByteView& bytes) {
    const ByteView taken = bytes.first(std::min(nCount, bytes.size()));
    bytes = bytes.subspan(taken.size());
    return taken;
}

}  // namespace

BOOL CTcpPacketReader::Init(IMemoryAllocator* pAllocator, ITcpPacketCallback* pCallback) {
    if (!pAllocator || !pCallback) return FALSE;
    m_pAllocator = pAllocator;
    m_pCallback = pCallback;
    return TRUE;
}

void CTcpPacketReader::Uninit() {
    Reset();
    m_pAllocator = nullptr;
    m_pCallback = nullptr;
}

void CTcpPacketReader::Reset() {
    m_pPacket.Reset();
    m_nHeaderCount = 0;
}

ReadResult CTcpPacketReader::ProcessTcpPacket(uint32_t dwSock, ByteView& bytes,
                                              uint16_t wUserSessionID) {
    if (!m_pAllocator) return ReadResult::kFailed;
    // Without the reset, half a packet from the former socket would be joined to the first bytes
    // of the new one.
    if (std::exchange(m_dwSock, dwSock) != dwSock) Reset();

    // A packet that was held back still has its whole header and lacks no body bytes. Both
    // collecting steps then take nothing, and it goes straight to Deliver again, even if the view
    // is empty.
    while (CollectHeader(bytes)) {
        if (!m_pPacket && !BeginPacket(wUserSessionID)) return ReadResult::kFailed;
        if (!CollectBody(bytes)) break;
        if (const ReadResult result = Deliver(); result != ReadResult::kTaken) return result;
    }
    return ReadResult::kTaken;
}

// The least size matters to the later steps: a smaller one would leave no room for the header that
// BeginPacket copies in, and would make the subtraction in CollectBody wrap. A packet of exactly
// kHeaderSize passes and has an empty body.
bool CTcpPacketReader::CheckPacketHead(uint16_t wUserSessionID) const {
    if (m_header.wDstSessionID != wUserSessionID) {
        SESSION_ERROR("CheckPacketHead error,wUserSessionID = %d, wDstSessionID = %d.\n",
                      wUserSessionID, m_header.wDstSessionID);
    } else if (m_header.wPacketSize < kHeaderSize) {
        SESSION_ERROR(
            "CheckPacketHead error,wPacketSize too small. wPacketSize = %d, DstSessionID = %d.\n",
            m_header.wPacketSize, m_header.wDstSessionID);
    } else if (m_header.bVersion != m_bVersion) {
        SESSION_ERROR("CheckPacketHead error,bVersion = %d.\n", m_header.bVersion);
    } else if (m_header.bPacketType > kPacketHeartbeatAck) {
        SESSION_ERROR("CheckPacketHead error,bPacketType = %d.\n", m_header.bPacketType);
    } else {
        return true;
    }
    return false;
}

// True once the header is whole.
bool CTcpPacketReader::CollectHeader(ByteView& bytes) {
    for (const uint8_t bByte : TakeUpTo(kHeaderSize - m_nHeaderCount, bytes)) {
        m_headerBytes[m_nHeaderCount++] = bByte;
    }
    return m_nHeaderCount == kHeaderSize;
}

// After a failure the header stays collected, so the next call tries the same header again instead
// of reading on behind it, until Reset or another socket clears it.
bool CTcpPacketReader::BeginPacket(uint16_t wUserSessionID) {
    m_header = ParseHeader(m_headerBytes).value_or(SessionPacketHeader());
    if (!CheckPacketHead(wUserSessionID)) return false;
    if (FAILED(m_pAllocator->Alloc(m_header.wPacketSize, m_pPacket.Receive()))) {
        SESSION_ERROR(
            "Process TcpPacket error,out of memory,wPacketSize = %d, DstSessionID = %d.\n",
            m_header.wPacketSize, m_header.wDstSessionID);
        return false;
    }
    m_pPacket->SetData(m_headerBytes.data(), kHeaderSize);
    return true;
}

// True once the packet is whole. Its buffer was made for all of it, so appending cannot fail.
bool CTcpPacketReader::CollectBody(ByteView& bytes) {
    const size_t nMissing = m_header.wPacketSize - m_pPacket->DataLen();
    const ByteView piece = TakeUpTo(nMissing, bytes);
    if (!piece.empty()) m_pPacket->Append(piece.data(), static_cast<uint32_t>(piece.size()));
    return piece.size() == nMissing;
}

ReadResult CTcpPacketReader::Deliver() {
    // Out of the reader, which the callee may reset.
    RefPtr<IWBuffer> pPacket = std::move(m_pPacket);
    const ReadResult result = m_pCallback->OnTcpPacket(m_header, pPacket.Get());
    // The header count stays full here, to match the packet that is put back. After the other
    // results the next byte begins a new header.
    if (result == ReadResult::kHeldBack) {
        m_pPacket = std::move(pPacket);
    } else {
        m_nHeaderCount = 0;
    }
    return result;
}
