// The other end of a connection, played by the test itself on blocking sockets. No call waits for
// more than kPatienceMs. Bytes travel as strings.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "baselib/byteorder.h"
#include "baselib/netutil.h"
#include "platform/socketio.h"
#include "platform/testing.h"
#include "tests/support/wait.h"

namespace test {

using platform::Endpoint;
using VIDIZAVO::AsBytes;
using VIDIZAVO::kLoopbackIP;

inline std::span<uint8_t> AsBuffer(std::string& text) {
    return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

class PeerSocket {
public:
    explicit operator bool() const { return static_cast<bool>(m_sock); }
    platform::Socket Get() const { return m_sock.Get(); }
    Endpoint Local() const { return platform::LocalEndpoint(Get()).value_or(Endpoint{}); }
    uint16_t Port() const { return Local().wPort; }
    void Close() { m_sock.Reset(); }

    // Whether data, a close or a connection waits to be taken.
    bool IsReadable(uint32_t dwLimitMs = 0) const {
        return platform::WaitReadable(Get(), dwLimitMs) == platform::Readiness::kReady;
    }

protected:
    static constexpr size_t kLargestRead = 0x10000;

    explicit PeerSocket(platform::Socket sock) : m_sock(sock) {
        if (!m_sock) return;
        platform::SetNonBlocking(sock, false);
        platform::SetSocketOption(sock, platform::SocketOption::kSendTimeoutMs, kPatienceMs);
        platform::SetSocketOption(sock, platform::SocketOption::kReceiveTimeoutMs, kPatienceMs);
    }

    platform::UniqueSocket m_sock;
};

// False when it could not be made, and after Close or Reset.
class PeerConnection : public PeerSocket {
public:
    explicit PeerConnection(platform::Socket sock = platform::kInvalidSocket) : PeerSocket(sock) {}

    static PeerConnection To(uint16_t wPort, uint32_t dwIP = kLoopbackIP) {
        PeerConnection connection(platform::OpenSocket(platform::SocketType::kTcp));
        platform::SetSocketOption(connection.Get(), platform::SocketOption::kNoDelay, 1);
        if (!platform::Connect(connection.Get(), {dwIP, wPort})) connection.Close();
        return connection;
    }

    // True when all of it went out.
    bool Send(std::string_view data) {
        while (!data.empty()) {
            const int nSent = platform::Send(Get(), AsBytes(data));
            if (nSent <= 0) return false;
            data.remove_prefix(nSent);
        }
        return true;
    }

    // Exactly that many bytes, or what came before the connection ended or fell silent.
    std::string Read(size_t nCount) {
        std::string data;
        while (data.size() < nCount && Append(data, nCount - data.size()) > 0) {
        }
        return data;
    }

    // Everything up to the other end's close or reset; nothing when it falls silent instead.
    std::optional<std::string> ReadUntilClose() {
        std::string data;
        while (IsReadable(kPatienceMs)) {
            if (Append(data, kLargestRead) <= 0) return data;
        }
        return std::nullopt;
    }

    // Closes with a reset.
    void Reset() { platform::testing::CloseAbortively(std::move(m_sock)); }

private:
    int Append(std::string& data, size_t nMost) {
        std::string piece(std::min(nMost, kLargestRead), '\0');
        const int nRead = platform::Recv(Get(), AsBuffer(piece));
        if (nRead > 0) data.append(piece, 0, nRead);
        return nRead;
    }
};

class PeerListener : public PeerSocket {
public:
    // The port 0 takes a free one.
    explicit PeerListener(uint16_t wPort = 0, uint32_t dwIP = kLoopbackIP)
        : PeerSocket(platform::OpenSocket(platform::SocketType::kTcp)) {
        EXPECT_TRUE(platform::Bind(Get(), {dwIP, wPort}) && platform::Listen(Get()));
    }

    PeerConnection Accept() {
        if (!IsReadable(kPatienceMs)) return PeerConnection();
        Endpoint remote;
        return PeerConnection(platform::Accept(Get(), &remote));
    }
};

class UdpPeer : public PeerSocket {
public:
    // The port 0 takes a free one.
    explicit UdpPeer(uint16_t wPort = 0, uint32_t dwIP = kLoopbackIP)
        : PeerSocket(platform::OpenSocket(platform::SocketType::kUdp)) {
        EXPECT_TRUE(platform::Bind(Get(), {dwIP, wPort}));
    }

    bool Send(std::string_view data, Endpoint remote) {
        return std::cmp_equal(platform::SendTo(Get(), AsBytes(data), remote), data.size());
    }

    // The next datagram, or nothing when none comes.
    std::optional<std::string> Read(Endpoint* pSender = nullptr) {
        std::string data(kLargestRead, '\0');
        Endpoint sender;
        const int nRead = platform::RecvFrom(Get(), AsBuffer(data), &sender);
        if (nRead < 0) return std::nullopt;
        if (pSender) *pSender = sender;
        return data.substr(0, nRead);
    }
};

}  // namespace test
