#include "benchmarks/links.h"

#include <zmq.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <optional>
#include <thread>
#include <vector>

#include "benchmarks/roles.h"
#include "benchmarks/sessionlink.h"
#include "platform/socketio.h"
#include "sessionmanager/packets.h"
#include "sessionmanager/session/recvsequence.h"

namespace {

class ZeroMqLink final : public Link {
public:
    explicit ZeroMqLink(Side side) {
        zmq_msg_init(&m_received);
        const std::string address = "tcp://127.0.0.1:" + std::to_string(kPort);
        const auto attach = side == Side::kServer ? zmq_bind : zmq_connect;
        Require(attach(m_pSocket.get(), address.c_str()) == 0, "cannot open the ZeroMQ socket");
    }

    ~ZeroMqLink() override { zmq_msg_close(&m_received); }

    void Send(Bytes message) override {
        Require(zmq_send(m_pSocket.get(), message.data(), message.size(), 0) >= 0, "cannot send");
    }

    Bytes Receive() override {
        Require(zmq_msg_recv(&m_received, m_pSocket.get(), 0) >= 0, "cannot receive");
        return {static_cast<const uint8_t*>(zmq_msg_data(&m_received)), zmq_msg_size(&m_received)};
    }

private:
    using Owner = std::unique_ptr<void, int (*)(void*)>;

    const Owner m_pContext{zmq_ctx_new(), zmq_ctx_term};
    const Owner m_pSocket{zmq_socket(m_pContext.get(), ZMQ_PAIR), zmq_close};
    zmq_msg_t m_received;
};

// The library writes and reads in these sizes.
constexpr size_t kWriteSize = 4096;
constexpr size_t kReadSize = 8192;

// A blocking connection that writes at once. A server accepts on its first read. One thread may
// write while another reads.
class TcpEnd {
public:
    explicit TcpEnd(Side side) {
        const platform::Endpoint server{std::bit_cast<uint32_t>(kLoopback), kPort};
        platform::UniqueSocket sock(platform::OpenSocket(platform::SocketType::kTcp));
        if (side == Side::kServer) {
            Require(platform::Bind(sock.Get(), server) && platform::Listen(sock.Get()),
                    "cannot listen");
            m_listener = std::move(sock);
        } else {
            Require(platform::Connect(sock.Get(), server), "cannot connect");
            Adopt(sock.Release());
        }
    }

    void Write(Link::Bytes bytes) {
        while (!bytes.empty()) {
            const int nSent =
                platform::Send(m_sock.Get(), bytes.first(std::min(bytes.size(), kWriteSize)));
            Require(nSent > 0, "cannot send");
            bytes = bytes.subspan(nSent);
        }
    }

    // What came, at most kReadSize bytes; 0 once the connection has ended.
    size_t Read(std::span<uint8_t> buffer) {
        platform::Endpoint remote;
        if (!m_sock) Adopt(platform::Accept(m_listener.Get(), &remote));
        const int nRead =
            platform::Recv(m_sock.Get(), buffer.first(std::min(buffer.size(), kReadSize)));
        return nRead > 0 ? static_cast<size_t>(nRead) : 0;
    }

    // A read that waits on another thread ends.
    void Shutdown() { platform::Shutdown(m_sock.Get()); }

private:
    static constexpr std::array<uint8_t, 4> kLoopback = {127, 0, 0, 1};

    void Adopt(platform::Socket sock) {
        m_sock.Reset(sock);
        Require(platform::SetNonBlocking(sock, false) &&
                    platform::SetSocketOption(sock, platform::SocketOption::kNoDelay, 1),
                "cannot set up the connection");
    }

    platform::UniqueSocket m_listener;
    platform::UniqueSocket m_sock;
};

class BareTcpLink final : public Link {
public:
    explicit BareTcpLink(Side side) : m_tcp(side) {}

    void Send(Bytes message) override { m_tcp.Write(message); }

    Bytes Receive() override {
        const size_t nRead = m_tcp.Read(m_received);
        Require(nRead > 0, "cannot receive");
        return Bytes(m_received).first(nRead);
    }

private:
    TcpEnd m_tcp;
    std::array<uint8_t, kReadSize> m_received{};
};

// Cuts a stream into the session protocol's packets by their size fields.
class PacketReader {
public:
    // The next whole packet, valid until the next call. Nothing once the stream has ended, or
    // holds a packet shorter than its header.
    std::optional<ByteView> Next(TcpEnd& tcp) {
        for (;;) {
            const ByteView held = ByteView(m_buffer).subspan(m_nStart, m_nEnd - m_nStart);
            if (const auto header = ParseHeader(held)) {
                if (header->wPacketSize < kHeaderSize) return std::nullopt;
                if (held.size() >= header->wPacketSize) {
                    m_nStart += header->wPacketSize;
                    return held.first(header->wPacketSize);
                }
            }
            // The start of a packet moves to the front, where the largest has room.
            if (m_nStart > 0) std::ranges::copy(held, m_buffer.begin());
            m_nStart = 0;
            m_nEnd = held.size();
            const size_t nRead = tcp.Read(std::span(m_buffer).subspan(m_nEnd));
            if (nRead == 0) return std::nullopt;
            m_nEnd += nRead;
        }
    }

private:
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kMaxSequencedPacketSize + kReadSize);
    size_t m_nStart = 0;
    size_t m_nEnd = 0;
};

// Bare TCP with what a reliable session cannot do without: each message goes in a sequenced data
// packet, the receiver acknowledges every few packets as a session does, and a second thread of
// the sender reads the acknowledgements. Nothing is kept for resending, and nothing waits for a
// window. A client only sends, and a server only receives.
class AckedTcpLink final : public Link {
public:
    explicit AckedTcpLink(Side side) : m_tcp(side) {
        if (side == Side::kClient) m_ackReader = std::jthread([this] { ReadAcks(); });
    }

    ~AckedTcpLink() override {
        if (m_ackReader.joinable()) m_tcp.Shutdown();
    }

    void Send(Bytes message) override {
        m_packet.resize(kSequencedHeaderSize + message.size());
        Require(m_packet.size() <= kMaxSequencedPacketSize, "the message is too large");
        WriteHeader(m_packet, kPacketData, kPeer);
        WriteDataSeq(m_packet, m_wNextSeq++);
        std::ranges::copy(message, m_packet.begin() + kSequencedHeaderSize);
        m_tcp.Write(m_packet);
    }

    // One whole message.
    Bytes Receive() override {
        Require(!m_ackReader.joinable(), "a client only sends");
        const auto packet = m_reader.Next(m_tcp);
        Require(packet.has_value(), "cannot receive");
        const auto wSeq = ParseDataSeq(*packet);
        Require(wSeq == m_wNextSeq++, "a packet is missing");
        if (++m_nUnacknowledged == RecvSequence::kPacketsPerAck) {
            m_nUnacknowledged = 0;
            m_tcp.Write(WriteAck(kPeer, *wSeq));
        }
        return packet->subspan(kSequencedHeaderSize);
    }

private:
    static constexpr Addressee kPeer{1};

    // Until the connection ends, or brings something else.
    void ReadAcks() {
        PacketReader reader;
        for (auto packet = reader.Next(m_tcp); packet; packet = reader.Next(m_tcp)) {
            const auto wSeq = ParseAck(*packet);
            if (!wSeq) return;
            m_wAcknowledged.store(*wSeq, std::memory_order_relaxed);
        }
    }

    TcpEnd m_tcp;
    PacketReader m_reader;  // the receiver's
    std::vector<uint8_t> m_packet;
    uint16_t m_wNextSeq = 0;  // to send, or to receive
    uint32_t m_nUnacknowledged = 0;
    // Written by the sender's second thread. A sender would release its packets up to here.
    std::atomic<uint16_t> m_wAcknowledged{UINT16_MAX};
    // Last, so that it stops before the rest goes.
    std::jthread m_ackReader;
};

}  // namespace

std::unique_ptr<Link> OpenLink(const std::string& subject, Side side) {
    if (subject == kZeroMq) return std::make_unique<ZeroMqLink>(side);
    if (subject == kBareTcp) return std::make_unique<BareTcpLink>(side);
    if (subject == kAckedTcp) return std::make_unique<AckedTcpLink>(side);
    return std::make_unique<SessionLink>(side);
}
