// One reliable session between the library and a scripted peer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace test {

// Accept or Connect must come first: each runs the handshake, leaves the peer's end in m_peer and
// the library's id in m_wID, and takes the opening event, so that a test sees only what follows.
// Both ends derive a message from its number, and the ranges exclude dwEnd.
class ScriptedSession : public testing::Test {
protected:
    static constexpr uint32_t kQueueCapacity = 1000;
    // Heartbeats and acknowledgements come in between at times that a test does not control.
    static constexpr uint32_t kOnlyData = wire::kSkipHeartbeats | wire::kSkipAcks;

    void SetUp() override { ASSERT_TRUE(m_host.Serve()); }

    // The library accepts.
    void Accept(uint16_t wAppID = kAppID) {
        m_peer = PeerConnection::To(kSessionPort);
        m_wID = HandshakeAsClient(m_peer, wAppID);
        ASSERT_NE(m_wID, 0);
        ASSERT_EQ(NextEvent(), SESSION_EVENT_ACCEPTED);
    }

    // The library connects.
    void Connect() {
        // Create only starts the connection; the created event comes once the peer has accepted
        // and answered the handshake.
        m_wID = m_host.Create(LinkTo("TCP", m_listener.Port()));
        m_peer = m_listener.Accept();
        ASSERT_EQ(HandshakeAsServer(m_peer), m_wID);
        ASSERT_EQ(NextEvent(), SESSION_EVENT_CREATED);
    }

    uint32_t NextEvent() { return m_host.NextEventType(m_wID); }
    // A session that is gone reads as the state of a default SessionInfo.
    uint32_t State() { return m_host.Info(m_wID).value_or(SessionInfo{}).dwState; }

    std::string ReconnectRequest(uint16_t wLastSeq) const {
        return wire::ReconnectRequest(m_wID, kAppID, kPeerID, wLastSeq);
    }

    // One byte each, so that a single read holds more of them than the event queue.
    static std::string Message(uint32_t dwNumber) { return {static_cast<char>(dwNumber % 251)}; }

    // One string, to go out in a single send. The sequence number is the message's number, while
    // the content repeats: message 251 is the same byte as message 0.
    std::string Packets(uint32_t dwFirst, uint32_t dwEnd) const {
        std::string packets;
        for (uint32_t i = dwFirst; i < dwEnd; ++i) {
            packets += wire::SequencedData(m_wID, i, Message(i));
        }
        return packets;
    }

    // A failed assertion leaves only this helper; the calling test goes on.
    void ExpectMessages(uint32_t dwFirst, uint32_t dwEnd) {
        for (uint32_t i = dwFirst; i < dwEnd; ++i) {
            ASSERT_EQ(m_host.NextData(m_wID), Message(i)) << i;
        }
    }

    void SendMessages(uint32_t dwFirst, uint32_t dwEnd) {
        for (uint32_t i = dwFirst; i < dwEnd; ++i) {
            ASSERT_EQ(m_host.Send(m_wID, Message(i)), S_OK) << i;
        }
    }

    void ExpectPackets(uint32_t dwFirst, uint32_t dwEnd) {
        for (uint32_t i = dwFirst; i < dwEnd; ++i) {
            ASSERT_EQ(ReadPacket(m_peer, kOnlyData), wire::SequencedData(kPeerID, i, Message(i)))
                << i;
        }
    }

    // Until no further acknowledgement is due at once while the application takes nothing.
    void AwaitFullQueue() {
        // Offset 6 is where an acknowledgement holds its sequence number. The loop ends at the
        // first one of 997 or more.
        while (wire::U16At(ReadPacket(m_peer), 6) < kQueueCapacity - 3) {
        }
    }

    SessionHost m_host;
    PeerListener m_listener;
    PeerConnection m_peer;
    // The library's id, to which the peer addresses its packets. The library's own go to kPeerID.
    uint16_t m_wID = 0;
};

}  // namespace test
