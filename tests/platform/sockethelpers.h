#pragma once

#include <array>
#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socketio.h"
#include "platform/testing.h"
#include "tests/platform/kernelhelpers.h"

namespace platform::testing {

using test::kPatienceMs;

inline constexpr auto kLoopback = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{127, 0, 0, 1});
inline constexpr Endpoint kNobodyThere = {kLoopback, 9};
inline constexpr long kStreamEvents = FD_READ | FD_WRITE | FD_CLOSE;

inline UniqueSocket Open(SocketType type) {
    UniqueSocket sock(OpenSocket(type));
    EXPECT_TRUE(sock) << LastSocketError();
    return sock;
}

inline std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string Error(int nError) {
    return "error " + std::to_string(nError);
}

// What one receive gives: its bytes, or Error().
inline std::string Read(const UniqueSocket& sock, size_t nSize = 64) {
    std::vector<uint8_t> buffer(nSize);
    const int nRead = Recv(sock.Get(), buffer);
    return nRead < 0 ? Error(LastSocketError()) : std::string(buffer.data(), buffer.data() + nRead);
}

inline void Write(const UniqueSocket& sock, std::string_view text) {
    EXPECT_EQ(Send(sock.Get(), Bytes(text)), std::ssize(text)) << LastSocketError();
}

// Sends until a send is short or would block.
inline void Fill(const UniqueSocket& sock) {
    const std::vector<uint8_t> block(1 << 20);
    for (int i = 0; i < 1000; ++i) {
        if (Send(sock.Get(), block) != std::ssize(block)) return;
    }
    ADD_FAILURE() << "the connection takes any amount";
}

// A socket on a loopback port of its own. A TCP one listens.
struct Bound {
    explicit Bound(SocketType type) : sock(Open(type)) {
        EXPECT_TRUE(Bind(sock.Get(), {kLoopback, 0}));
        EXPECT_TRUE(type != SocketType::kTcp || Listen(sock.Get()));
        endpoint = LocalEndpoint(sock.Get()).value_or(Endpoint{});
    }

    UniqueSocket Dial() const {
        UniqueSocket client = Open(SocketType::kTcp);
        EXPECT_TRUE(Connect(client.Get(), endpoint)) << LastSocketError();
        return client;
    }

    UniqueSocket sock;
    Endpoint endpoint;
};

// The peer blocks; the accepted end does not.
struct Connection {
    Bound listener{SocketType::kTcp};
    UniqueSocket peer = listener.Dial();
    UniqueSocket sock{Accept(listener.sock.Get(), nullptr)};
};

class Selection {
public:
    Selection(const UniqueSocket& sock, long nMask) : m_sock(sock.Get()) {
        EXPECT_TRUE(EventSelect(m_sock, m_event, nMask));
    }

    operator HANDLE() const { return m_event; }

    // Gathers events until all the wanted ones have come.
    NetworkEvents Await(long nWanted) const {
        NetworkEvents all;
        while ((all.nEvents & nWanted) != nWanted && test::BecomesSignalled(m_event)) {
            const NetworkEvents events = Take();
            all.nEvents |= events.nEvents;
            if (events.nEvents & FD_CONNECT) all.nConnectError = events.nConnectError;
            if (events.nEvents & FD_CLOSE) all.nCloseError = events.nCloseError;
        }
        EXPECT_EQ(all.nEvents & nWanted, nWanted);
        return all;
    }

    // The events that there are without waiting.
    long Pending() const { return test::IsSignalled(m_event) ? Take().nEvents : 0; }

private:
    NetworkEvents Take() const {
        const auto events = EnumNetworkEvents(m_sock, m_event);
        if (!events) ResetEvent(m_event);
        return events.value_or(NetworkEvents{});
    }

    const Socket m_sock;
    const test::Handle m_event = test::ManualEvent();
};

}  // namespace platform::testing
