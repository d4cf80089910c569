#include "benchmarks/links.h"

#include <zmq.h>

#include <algorithm>
#include <array>
#include <bit>

#include "benchmarks/roles.h"
#include "benchmarks/sessionlink.h"
#include "platform/socketio.h"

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

// A blocking socket that writes at once, in the sizes in which the library writes and reads.
class BareTcpLink final : public Link {
public:
    explicit BareTcpLink(Side side) {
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

    void Send(Bytes message) override {
        while (!message.empty()) {
            const int nSent =
                platform::Send(m_sock.Get(), message.first(std::min(message.size(), kWriteSize)));
            Require(nSent > 0, "cannot send");
            message = message.subspan(nSent);
        }
    }

    Bytes Receive() override {
        platform::Endpoint remote;
        if (!m_sock) Adopt(platform::Accept(m_listener.Get(), &remote));
        const int nRead = platform::Recv(m_sock.Get(), m_received);
        Require(nRead > 0, "cannot receive");
        return Bytes(m_received).first(nRead);
    }

private:
    static constexpr std::array<uint8_t, 4> kLoopback = {127, 0, 0, 1};
    static constexpr size_t kWriteSize = 4096;
    static constexpr size_t kReadSize = 8192;

    void Adopt(platform::Socket sock) {
        m_sock.Reset(sock);
        Require(platform::SetNonBlocking(sock, false) &&
                    platform::SetSocketOption(sock, platform::SocketOption::kNoDelay, 1),
                "cannot set up the connection");
    }

    platform::UniqueSocket m_listener;
    platform::UniqueSocket m_sock;
    std::array<uint8_t, kReadSize> m_received{};
};

}  // namespace

std::unique_ptr<Link> OpenLink(const std::string& subject, Side side) {
    if (subject == kZeroMq) return std::make_unique<ZeroMqLink>(side);
    if (subject == kBareTcp) return std::make_unique<BareTcpLink>(side);
    return std::make_unique<SessionLink>(side);
}
