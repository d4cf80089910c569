/*
 * Tests how a UDP socket works behind a SOCKS5 proxy, with m_peer playing the relay. RelayedSock
 * skips the talk with the proxy, and the fixture drives the socket directly, without a manager or
 * a work thread. Outgoing data is checked for its header and destination, incoming data for what
 * is unwrapped, dropped or passed on as it is.
 */
#include "wnetwork/udp/udprelay.h"

#include <string>

#include "tests/wnetwork/udpfixture.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/udp/eventudpsock.h"

namespace test {
namespace {

using namespace std::string_literals;
using namespace WNET_NETWORK;
using VIDIZAVO::MakeIP;

constexpr Endpoint kFarEnd{MakeIP(192, 0, 2, 7), 0x1234};

std::string WithHeader(const std::string& data) {
    return "\0\0\0\x01\xC0\0\x02\x07\x12\x34"s + data;
}

// Is given its relay without asking a proxy.
class RelayedSock : public CEventUdpSock {
public:
    using CEventUdpSock::m_relay;
    using CEventUdpSock::MakePacket;

    Endpoint m_relayAddress;

private:
    // The TCP socket is never connected; it merely fills the place of the control connection to
    // the proxy.
    UdpRelay OpenRelay(const WNET_PROXY_INFO&, uint16_t) override {
        return {platform::UniqueSocket(platform::OpenSocket(platform::SocketType::kTcp)),
                m_relayAddress};
    }
};

// m_peer is the relay.
class UdpRelayTest : public UdpTest {
protected:
    void SetUp() override {
        UdpTest::SetUp();
        const WNET_PROXY_INFO proxy{WNET_PROXY_SOCKS5};
        // The proxy has to be set before CreateSock, or the socket would be opened without a
        // relay.
        m_pNet->SetProxy(&proxy);
        m_packets.SetBufferPool(CGlobalConfig::BufferPool());
        m_sock.m_relayAddress = m_peer.Local();
        m_sock.SetSockId(1);
        m_sock.SetAllocator(&m_packets, nullptr);
        ASSERT_EQ(m_sock.CreateSock(kLoopbackIP, kPort, FALSE, m_notified.Info(), 0), WNET_OK);
        // ExpectNext calls OnRead over and over, and on a blocking socket a call with nothing to
        // read would hang.
        platform::SetNonBlocking(m_sock.GetSocket(), true);
    }

    void TearDown() override {
        m_sock.Close();
        UdpTest::TearDown();
    }

    void ExpectNext(const std::string& data, Endpoint remote) {
        Event event;
        ASSERT_TRUE(WaitUntil([&] {
            m_sock.OnRead();
            event.reset(m_sock.PopupMsg(1));
            return event != nullptr;
        }));
        EXPECT_EQ(DataOf(event), data);
        EXPECT_EQ((Endpoint{event->dwRemoteIP, event->wRemotePort}), remote);
    }

    CUdpPackAllocator m_packets;
    RelayedSock m_sock;
};

TEST_F(UdpRelayTest, SendsUnicastThroughTheRelay) {
    const std::string data(1431, 'x');
    EXPECT_EQ(m_sock.SendData(data.data(), 1431, kFarEnd.dwIP, kFarEnd.wPort), WNET_ERR_PARAM);
    // 1430 bytes and the ten of the header make 1440; one byte more is refused.
    EXPECT_EQ(m_sock.SendData(data.data(), 1430, kFarEnd.dwIP, kFarEnd.wPort), WNET_OK);
    EXPECT_EQ(m_peer.Read(), WithHeader(data.substr(1)));

    const struct {
        uint32_t dwIP;
        bool bDirect;
    } kCases[] = {{MakeIP(223, 255, 255, 255), false},
                  {MakeIP(224, 0, 0, 0), true},
                  {MakeIP(239, 255, 255, 255), true},
                  {MakeIP(240, 0, 0, 0), false},
                  {VIDIZAVO::kBroadcastIP, true}};
    for (const auto& [dwIP, bDirect] : kCases) {
        SCOPED_TRACE(VIDIZAVO::IPToString(dwIP));
        const Endpoint destination{dwIP, kPort};
        PacketPtr packet;
        ASSERT_EQ(m_sock.MakePacket(AsBytes("x"), destination, &packet), WNET_OK);
        EXPECT_EQ(packet->m_destination, bDirect ? destination : m_peer.Local());
        EXPECT_EQ(packet->GetLength(), bDirect ? 1U : 11U);
    }
}

TEST_F(UdpRelayTest, BelievesOnlyTheRelaysHeaders) {
    std::string named = WithHeader("by name");
    // Address type 3 is a host name in SOCKS5. This datagram, the nine-byte header and the empty
    // one are dropped, so "good" is the first to come out.
    named[3] = 3;
    for (const std::string& data :
         {named, WithHeader("").substr(0, 9), ""s, WithHeader("good"), WithHeader("")}) {
        ASSERT_TRUE(m_peer.Send(data, kLocal));
    }
    ExpectNext("good", kFarEnd);
    ExpectNext("", kFarEnd);

    UdpPeer stranger;
    ASSERT_TRUE(stranger.Send(WithHeader("forged"), kLocal));
    // The sender is not the relay, so the header is plain data and the stranger's own address is
    // reported.
    ExpectNext(WithHeader("forged"), stranger.Local());
    // The port alone is not enough; the IP has to match as well.
    EXPECT_FALSE(m_sock.m_relay.IsRelay({kFarEnd.dwIP, m_peer.Port()}));
}

}  // namespace
}  // namespace test
