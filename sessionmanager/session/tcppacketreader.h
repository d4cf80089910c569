#pragma once

#include <array>
#include <cstdint>

#include "kestrum/memory.h"
#include "kestrum/refptr.h"
#include "sessionmanager/packets.h"

// What became of a packet, and so of the bytes that it came in.
enum class ReadResult {
    kTaken,
    kHeldBack,  // there is no room for it yet; the reader offers it again at its next call
    kEnded,     // nothing behind it is wanted
    kFailed,    // the connection cannot be read any further
};

class ITcpPacketCallback {
public:
    // A whole packet with its header. A callee that keeps it takes a reference. It may reset the
    // reader if it then gives kEnded.
    virtual ReadResult OnTcpPacket(const SessionPacketHeader& header, IWBuffer* pPacket) = 0;

protected:
    ~ITcpPacketCallback() = default;
};

// Cuts a TCP stream into packets. Not thread-safe: the session's lock guards it.
class CTcpPacketReader {
public:
    BOOL Init(IMemoryAllocator* pAllocator, ITcpPacketCallback* pCallback);
    void Uninit();
    // Drops the packet that is being collected or held back.
    void Reset();

    void SetVersion(uint8_t bVersion) { m_bVersion = bVersion; }

    // Takes bytes from the front of the view, up to the first packet that is not simply taken.
    // Those of another socket begin a new stream.
    ReadResult ProcessTcpPacket(uint32_t dwSock, ByteView& bytes, uint16_t wUserSessionID);

private:
    bool CheckPacketHead(uint16_t wUserSessionID) const;
    bool CollectHeader(ByteView& bytes);
    bool BeginPacket(uint16_t wUserSessionID);
    bool CollectBody(ByteView& bytes);
    ReadResult Deliver();

    IMemoryAllocator* m_pAllocator = nullptr;
    ITcpPacketCallback* m_pCallback = nullptr;
    RefPtr<IWBuffer> m_pPacket;    // null between packets
    SessionPacketHeader m_header;  // of m_pPacket
    std::array<uint8_t, kHeaderSize> m_headerBytes{};
    size_t m_nHeaderCount = 0;
    uint32_t m_dwSock = 0;
    uint8_t m_bVersion = 0;
};
