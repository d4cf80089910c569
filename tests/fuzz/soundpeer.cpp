// The promise of a reliable session, against a peer that keeps the protocol while the input
// decides what happens when. After the security type come steps of a letter and a byte:
//   p  the peer sends a message of that length     s  the application does
//   d  so many of the peer's bytes arrive          r  the peer reads so many packets
//   a  the peer acknowledges                       h  it sends a heartbeat
//   x  the server sees the connection end          c  the peer connects again, whether or not it
//   did b  the server's socket becomes full, or has room again
// The driver knows the others. In the end everything works, and every message must have arrived.
#include "sessionmanager/security/sessionsecurity.h"
#include "tests/fuzz/managerdriver.h"
#include "tests/fuzz/targets.h"

namespace fuzz {
namespace {

constexpr uint16_t kPeerID = 7;
// A few cipher blocks. With more, the ciphers take nearly all of the time.
constexpr size_t kLengthLimit = 36;
constexpr Addressee kServer = {.wSessionID = 1};

// The messages of one direction.
class Messages {
public:
    ByteView Add(uint8_t bLength) {
        return m_messages.emplace_back(bLength % kLengthLimit,
                                       static_cast<uint8_t>(m_messages.size()));
    }
    void DropLast() { m_messages.pop_back(); }
    ByteView operator[](size_t nIndex) const { return m_messages[nIndex]; }
    size_t Count() const { return m_messages.size(); }

    void Arrive(ByteView message) {
        FUZZ_CHECK(!HaveAllArrived() && std::ranges::equal(message, m_messages[m_nArrived]));
        ++m_nArrived;
    }
    bool HaveAllArrived() const { return m_nArrived == Count(); }
    uint16_t LastArrived() const { return static_cast<uint16_t>(m_nArrived - 1); }

private:
    std::vector<Bytes> m_messages;
    size_t m_nArrived = 0;
};

class SoundPeer {
public:
    SoundPeer(ByteView wholeInput, uint8_t bSecurityType)
        : m_driver(wholeInput, [this](ByteView data) { m_toServer.Arrive(data); }),
          m_security(*GetSessionSecurity(bSecurityType)) {
        Connect(WriteConnectRequest({.wDstAppID = bSecurityType,
                                     .wSrcSessionID = kPeerID,
                                     .securityTypes = {&bSecurityType, 1}}));
        Read(1);
        FUZZ_CHECK(m_bAnswered);
    }

    void Step(uint8_t bStep, uint8_t bArgument) {
        switch (bStep) {
            case 'p':
                m_toServer.Add(bArgument);
                return WriteData(m_toServer.Count() - 1);
            case 's':
                if (!m_driver.Send(kServer.wSessionID, m_toPeer.Add(bArgument)))
                    m_toPeer.DropLast();
                return;
            case 'd':
                m_bBrokeAfterBye |= HasSaidBye() && m_driver.WillRunOutOfMemory();
                return Deliver(bArgument);
            case 'r':
                return Read(bArgument);
            case 'a':
                return Write(WriteAck(kServer, m_toPeer.LastArrived()));
            case 'h':
                return WriteHeartbeat();
            case 'x':
                m_bBrokeAfterBye |= HasSaidBye();
                return m_driver.DeliverTcp(WNET_EVENT_TCP_CLOSED, std::exchange(m_dwSock, 0));
            case 'c':
                return Reconnect();
            case 'b':
                return m_driver.SetFull(m_dwSock, IsConnected() && !Sock().bFull);
            default:
                return m_driver.Step(bStep, bArgument);
        }
    }

    void Finish() {
        m_driver.CatchUp();
        if (!IsConnected()) Reconnect();
        m_driver.SetFull(m_dwSock, false);
        for (Read(SIZE_MAX); IsConnected() && !m_outgoing.empty(); Read(SIZE_MAX)) {
            FUZZ_CHECK(!Sock().bPaused);
            Deliver(SIZE_MAX);
            m_driver.CatchUp();
        }
        FUZZ_CHECK(m_toPeer.HaveAllArrived() || m_bBrokeAfterBye);
        FUZZ_CHECK(m_toServer.HaveAllArrived() || !m_driver.IsAppOpen(kServer.wSessionID));
    }

private:
    bool IsConnected() { return m_driver.Network().IsOpen(m_dwSock); }
    FakeNetwork::TcpSock& Sock() { return m_driver.Network().Sock(m_dwSock); }

    bool HasSaidBye() { return IsConnected() && Sock().bLastType == kPacketBye; }

    void Connect(ByteView request) {
        m_dwSock = m_driver.Network().AcceptSock();
        m_outgoing.clear();
        m_nRead = 0;
        m_bAnswered = false;
        m_driver.DeliverTcp(WNET_EVENT_TCP_DATA, m_dwSock, request);
    }

    void Reconnect() {
        Connect(WriteReconnectRequest({.wDstSessionID = kServer.wSessionID,
                                       .bSecurityType = m_security.GetType(),
                                       .wDstAppID = m_security.GetType(),
                                       .wSrcSessionID = kPeerID,
                                       .wLastRecvSeq = m_toPeer.LastArrived()}));
        m_bResumes = true;
    }

    void Write(ByteView packet) {
        if (m_bAnswered) m_outgoing.insert(m_outgoing.end(), packet.begin(), packet.end());
    }

    void WriteHeartbeat() {
        std::array<uint8_t, kHeaderSize> packet;
        WriteHeader(packet, kPacketHeartbeat, kServer);
        Write(packet);
    }

    void WriteData(size_t nIndex) {
        const ByteView message = m_toServer[nIndex];
        auto dwSize = static_cast<uint32_t>(EncryptedLength(m_security.GetType(), message.size()));
        Bytes packet(kSequencedHeaderSize + dwSize);
        WriteHeader(packet, kPacketData, kServer);
        WriteDataSeq(packet, static_cast<uint16_t>(nIndex));
        // An empty message has no address of its own.
        FUZZ_CHECK(m_security.Encrypt(message.empty() ? packet.data() : message.data(),
                                      message.size(), nullptr, packet.data() + kSequencedHeaderSize,
                                      dwSize, &dwSize));
        Write(packet);
    }

    // A paused socket may have read them before.
    void Deliver(size_t nCount) {
        const ByteView piece = Input(m_outgoing).Take(nCount);
        if (!piece.empty()) m_driver.DeliverTcp(WNET_EVENT_TCP_DATA, m_dwSock, piece);
        m_outgoing.erase(m_outgoing.begin(), m_outgoing.begin() + piece.size());
    }

    // What is unread when the server closes its socket is lost.
    void Read(size_t nPackets) {
        for (; nPackets > 0 && IsConnected() && m_nRead < Sock().sent.size(); --nPackets) {
            const ByteView unread = ByteView(Sock().sent).subspan(m_nRead);
            const SessionPacketHeader header = *ParseHeader(unread);
            FUZZ_CHECK(header.wDstSessionID == kPeerID);
            FUZZ_CHECK(m_bAnswered == (header.bPacketType != kPacketConnectResponse));
            m_nRead += header.wPacketSize;
            const ByteView packet = unread.first(header.wPacketSize);
            if (const auto response = ParseConnectResponse(packet)) OnResponse(*response);
            if (const auto seq = ParseDataSeq(packet)) OnData(*seq, packet);
            if (const auto seq = ParseAck(packet)) OnAcknowledged(*seq);
            FUZZ_CHECK(header.bPacketType != kPacketBye || m_toPeer.HaveAllArrived());
        }
    }

    void OnResponse(const SessionConnectResponse& response) {
        FUZZ_CHECK(response.bResult == kResultAccepted);
        m_bAnswered = true;
        if (!m_bResumes) return;
        OnAcknowledged(response.wLastRecvSeq);
        for (size_t i = m_nAcknowledged; i < m_toServer.Count(); ++i) {
            WriteData(i);
        }
        // The server goes on when it hears something.
        if (m_outgoing.empty()) WriteHeartbeat();
    }

    void OnAcknowledged(uint16_t wSeq) {
        const uint16_t wCount = wSeq + 1;
        FUZZ_CHECK(wCount >= m_nAcknowledged && wCount <= m_toServer.Count());
        m_nAcknowledged = wCount;
    }

    void OnData(uint16_t wSeq, ByteView packet) {
        const ByteView payload = packet.subspan(kSequencedHeaderSize);
        Bytes message(packet.size());
        uint32_t dwSize = 0;
        FUZZ_CHECK(m_security.Decrypt(payload.data(), payload.size(), nullptr, message.data(),
                                      message.size(), &dwSize));
        m_toPeer.Arrive({message.data(), dwSize});
        FUZZ_CHECK(wSeq == m_toPeer.LastArrived());
    }

    Messages m_toServer;
    Messages m_toPeer;
    size_t m_nAcknowledged = 0;  // of m_toServer
    // The server takes that for the answer to its bye, which is the limit that CloseSession states.
    bool m_bBrokeAfterBye = false;
    SessionManagerDriver m_driver;
    ISessionSecurity& m_security;

    // The present connection.
    uint32_t m_dwSock = 0;
    Bytes m_outgoing;
    size_t m_nRead = 0;
    bool m_bAnswered = false;
    bool m_bResumes = false;
};

}  // namespace

void ReliableSession(Input input) {
    const ByteView whole = input.Rest();
    SoundPeer peer(whole, input.TakeByte() % (SESSION_SECURITY_SM4_ECB + 1));
    while (!input.IsEmpty()) {
        const uint8_t bStep = input.TakeByte();
        peer.Step(bStep, input.TakeByte());
    }
    peer.Finish();
}

}  // namespace fuzz
