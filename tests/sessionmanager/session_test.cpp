// A session's promise, held against a scripted peer.
#include <utility>

#include "tests/sessionmanager/scriptedsession.h"

namespace test {
namespace {

using Session = ScriptedSession;

TEST_F(Session, ASlowApplicationGetsAllDataAndTheByeBeforeTheSocketsEnd) {
    for (const uint32_t dwCount : {1020, 5000}) {
        SCOPED_TRACE(dwCount);
        const size_t nPauses = m_host.Log().Count("Pause sock read");
        ASSERT_NO_FATAL_FAILURE(Accept());
        m_peer.Send(Packets(0, dwCount) + wire::Bye(m_wID));
        platform::Shutdown(m_peer.Get());
        ASSERT_TRUE(m_host.Log().WaitFor("Pause sock read", nPauses + 1));
        ASSERT_NO_FATAL_FAILURE(ExpectMessages(0, dwCount));
        EXPECT_EQ(NextEvent(), SESSION_EVENT_CLOSED);
    }
}

// A peer that said bye before its last packets were acknowledged would wait for them in vain.
TEST_F(Session, AByeIsAnsweredWithTheAcknowledgementThatIsOwed) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_peer.Send(Packets(0, 4) + wire::Bye(m_wID));
    EXPECT_EQ(ReadPacket(m_peer), wire::Ack(kPeerID, 2));
    EXPECT_EQ(ReadPacket(m_peer), wire::Ack(kPeerID, 3));
    ExpectMessages(0, 4);
    EXPECT_EQ(NextEvent(), SESSION_EVENT_CLOSED);
    m_host->CloseSession(m_wID);
    EXPECT_EQ(m_peer.ReadUntilClose(), "");
}

TEST_F(Session, EveryThirdPacketOfABurstIsAcknowledged) {
    constexpr int kCount = 500;
    ASSERT_NO_FATAL_FAILURE(Accept());
    std::string burst;
    for (int i = 0; i < kCount; ++i) {
        burst += wire::SequencedData(m_wID, i, "x");
    }
    m_peer.Send(burst);
    // An acknowledgement that falls due by the clock comes sooner.
    for (int nLast = -1; nLast < kCount - 3;) {
        const int nSeq = wire::U16At(ReadPacket(m_peer), 6);
        ASSERT_GT(nSeq, nLast);
        ASSERT_LE(nSeq, nLast + 3);
        nLast = nSeq;
    }
}

TEST_F(Session, ReadingResumesOnlyOnceFewerThanTwoHundredEventsWait) {
    // Exactly as many as pause the socket, so that none is left unread behind them.
    constexpr uint32_t kPausing = 600;
    constexpr uint32_t kResumed = 199;
    const std::string restored = "Restore sock read";
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_peer.Send(Packets(0, kPausing));
    while (wire::U16At(ReadPacket(m_peer), 6) < kPausing - 1) {
    }
    ASSERT_TRUE(m_host.Log().WaitFor("Pause sock read"));
    ExpectMessages(0, kPausing - kResumed - 1);

    // Its thread would resume the socket before it answers another's heartbeat.
    PeerConnection other = PeerConnection::To(kSessionPort);
    const uint16_t wOther = HandshakeAsClient(other, kAppID);
    other.Send(wire::Heartbeat(wOther));
    EXPECT_EQ(ReadPacket(other, 1U << wire::kHeartbeat), wire::HeartbeatAck(kPeerID));
    EXPECT_EQ(m_host.Log().Count(restored), 0U);

    ExpectMessages(kPausing - kResumed - 1, kPausing - kResumed);
    EXPECT_TRUE(m_host.Log().WaitFor(restored));
    m_peer.Send(wire::Heartbeat(m_wID));
    EXPECT_EQ(ReadPacket(m_peer, 1U << wire::kHeartbeat), wire::HeartbeatAck(kPeerID));
}

TEST_F(Session, AFullQueueLosesNothingAcrossAReconnection) {
    constexpr uint32_t kCount = 3000;
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_peer.Send(Packets(0, kCount));
    AwaitFullQueue();

    PeerConnection next = PeerConnection::To(kSessionPort);
    next.Send(ReconnectRequest(wire::kNothingReceived));
    const uint32_t dwReceived = wire::U16At(ReadPacket(next), 8) + 1;
    ASSERT_LE(dwReceived, kQueueCapacity);
    next.Send(Packets(dwReceived, kCount));
    ASSERT_TRUE(WaitUntil([&] { return State() == SESSION_STATE_CONNECTED; }));

    ASSERT_NO_FATAL_FAILURE(ExpectMessages(0, dwReceived));
    EXPECT_EQ(NextEvent(), SESSION_EVENT_DISCONNECTED);
    EXPECT_EQ(NextEvent(), SESSION_EVENT_RECONNECTED);
    ExpectMessages(dwReceived, kCount);
}

TEST_F(Session, OnlyTheNewestAcceptedRequestsSocketIsAdoptedWhateverComesFirst) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    SendMessages(0, 10);
    const std::string refusal =
        wire::ConnectResponse(kPeerID, m_wID, wire::kRefused, 0, wire::kNothingReceived);

    for (const std::string& request : {wire::ReconnectRequest(m_wID, kAppID, kPeerID + 1, 0),
                                       wire::ReconnectRequest(m_wID, kAppID, kPeerID, 0, 1),
                                       wire::ReconnectRequest(m_wID, kAppID, kPeerID, 0, 0, 1)}) {
        PeerConnection refused = PeerConnection::To(kSessionPort);
        refused.Send(request);
        EXPECT_EQ(refused.ReadUntilClose(), refusal);
    }
    UdpPeer stranger;
    const auto intrude = [&] {
        stranger.Send(wire::Heartbeat(m_wID), {kLoopbackIP, kSessionPort});
        stranger.Send(ReconnectRequest(9), {kLoopbackIP, kSessionPort});
        EXPECT_EQ(ReadPacket(stranger), refusal);
    };
    intrude();
    EXPECT_EQ(State(), SESSION_STATE_CONNECTED);

    PeerConnection older = PeerConnection::To(kSessionPort);
    older.Send(ReconnectRequest(1));
    EXPECT_TRUE(wire::IsAcceptance(ReadPacket(older)));
    EXPECT_EQ(NextEvent(), SESSION_EVENT_DISCONNECTED);
    intrude();
    EXPECT_EQ(State(), SESSION_STATE_DISCONNECTED);

    m_peer = PeerConnection::To(kSessionPort);
    m_peer.Send(ReconnectRequest(3) + wire::Ack(m_wID, 3) + Packets(0, 2));
    EXPECT_TRUE(wire::IsAcceptance(ReadPacket(m_peer)));
    EXPECT_EQ(older.ReadUntilClose(), "");
    EXPECT_EQ(NextEvent(), SESSION_EVENT_RECONNECTED);
    ExpectMessages(0, 2);
    ExpectPackets(4, 10);
}

TEST_F(Session, ResendsWhatThePeerLacksAndTakesTheBytesBehindEachResponse) {
    m_wID = m_host.Create(LinkTo("TCP", m_listener.Port()));
    m_peer = m_listener.Accept();
    ReadPacket(m_peer);
    m_peer.Send(wire::ConnectResponse(m_wID, kPeerID) + Packets(0, 2));
    ASSERT_EQ(NextEvent(), SESSION_EVENT_CREATED);
    ExpectMessages(0, 2);

    SendMessages(0, 8);
    ExpectPackets(0, 8);
    m_peer.Reset();
    ASSERT_EQ(NextEvent(), SESSION_EVENT_DISCONNECTED);
    SendMessages(8, 10);

    m_peer = m_listener.Accept();
    EXPECT_EQ(ReadPacket(m_peer), wire::ReconnectRequest(kPeerID, kAppID, m_wID, 1));
    m_peer.Send(wire::ConnectResponse(m_wID, kPeerID, wire::kAccepted, 0, 3) + Packets(2, 4));
    EXPECT_EQ(NextEvent(), SESSION_EVENT_RECONNECTED);
    ExpectMessages(2, 4);
    ExpectPackets(4, 10);
}

TEST_F(Session, EveryRefusedSendIsFollowedByWritable) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    const auto block = [&](uint32_t dwFirst, uint32_t dwEnd) {
        m_host.SetOption(m_wID, SESSION_OPT_ACK_BUFFER_MAX, 1);
        SendMessages(dwFirst, dwEnd);
        EXPECT_EQ(m_host.Send(m_wID, "x"), E_PENDING);
        EXPECT_FALSE(m_host.TakeEvent(m_wID));
    };
    block(0, 7);
    m_peer.Send(wire::Ack(m_wID, 0));
    EXPECT_EQ(NextEvent(), SESSION_EVENT_WRITABLE);

    block(7, 8);
    m_host.SetOption(m_wID, SESSION_OPT_ACK_BUFFER_MAX, 1000);
    const SessionEvent pAtOnce = m_host.TakeEvent(m_wID);
    ASSERT_TRUE(pAtOnce);
    EXPECT_EQ(pAtOnce->nEventType, SESSION_EVENT_WRITABLE);

    block(8, 8);
    PeerConnection next = PeerConnection::To(kSessionPort);
    next.Send(ReconnectRequest(7) + wire::Heartbeat(m_wID));
    for (const uint32_t nType :
         {SESSION_EVENT_DISCONNECTED, SESSION_EVENT_WRITABLE, SESSION_EVENT_RECONNECTED}) {
        EXPECT_EQ(NextEvent(), nType);
    }
}

TEST_F(Session, WhatTheSocketRefusedIsWrittenOnceItDrainsAndThenItIsWritable) {
    constexpr uint32_t kCount = 30;
    const std::string message(60000, 'm');
    ASSERT_NO_FATAL_FAILURE(Accept());
    // Far more than the socket's queue and the system's buffers hold.
    m_host.SetOption(m_wID, SESSION_OPT_SNDBUF, 0x10000);
    m_host.SetOption(m_wID, SESSION_OPT_ACK_BUFFER_MAX, 0x1000000);
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(m_host.Send(m_wID, message), S_OK);
    }
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_TRUE(ReadPacket(m_peer) == wire::SequencedData(kPeerID, i, message)) << i;
    }
    EXPECT_EQ(NextEvent(), SESSION_EVENT_WRITABLE);
    // Nothing was written twice.
    m_peer.Send(wire::Ack(m_wID, kCount - 1) + wire::Heartbeat(m_wID));
    EXPECT_EQ(ReadPacket(m_peer, 1U << wire::kHeartbeat), wire::HeartbeatAck(kPeerID));
}

TEST_F(Session, ClosingRightAfterSendingLosesNothing) {
    constexpr uint32_t kCount = 30;
    constexpr uint32_t kAmple = 0x1000000;
    const std::string message(60000, 'm');
    for (const bool bAllWritten : {true, false}) {
        SCOPED_TRACE(bAllWritten);
        ASSERT_NO_FATAL_FAILURE(Accept());
        m_host.SetOption(m_wID, SESSION_OPT_SNDBUF, 0x10000);
        m_host.SetOption(m_wID, SESSION_OPT_ACK_BUFFER_MAX, kAmple);
        if (bAllWritten) m_host.SetOption(m_wID, SESSION_OPT_SEND_QUEUE_MAX, kAmple);
        for (uint32_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(m_host.Send(m_wID, message), S_OK);
        }
        m_host->CloseSession(m_wID);
        EXPECT_EQ(m_host.Send(m_wID, message), E_FAIL);

        for (uint32_t i = 0; i < kCount; ++i) {
            ASSERT_TRUE(ReadPacket(m_peer) == wire::SequencedData(kPeerID, i, message)) << i;
        }
        // No bye before the acknowledgement, since a peer that has one acknowledges no more.
        m_peer.Send(wire::Heartbeat(m_wID));
        EXPECT_EQ(ReadPacket(m_peer, 1U << wire::kHeartbeat), wire::HeartbeatAck(kPeerID));
        m_peer.Send(wire::Ack(m_wID, kCount - 1));
        EXPECT_EQ(ReadPacket(m_peer), wire::Bye(kPeerID));
        EXPECT_EQ(m_peer.ReadUntilClose(), "");
    }
}

TEST_F(Session, OneThatIsClosedWhileDisconnectedOrPausedStillDelivers) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    SendMessages(0, 3);
    m_peer.Reset();
    ASSERT_EQ(NextEvent(), SESSION_EVENT_DISCONNECTED);
    m_host->CloseSession(m_wID);

    m_peer = m_listener.Accept();
    ReadPacket(m_peer);
    m_peer.Send(wire::ConnectResponse(m_wID, kPeerID, wire::kAccepted, 0, 0));
    ExpectPackets(1, 3);
    m_peer.Send(wire::Ack(m_wID, 2));
    EXPECT_EQ(ReadPacket(m_peer), wire::Bye(kPeerID));

    // Here the acknowledgement waits behind data that the application never takes.
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_peer.Send(Packets(0, 3000));
    AwaitFullQueue();
    SendMessages(0, 1);
    ExpectPackets(0, 1);
    m_peer.Send(wire::Ack(m_wID, 0));
    m_host->CloseSession(m_wID);
    EXPECT_EQ(ReadPacket(m_peer, kOnlyData), wire::Bye(kPeerID));
    EXPECT_EQ(m_peer.ReadUntilClose(), "");
}

TEST_F(Session, ALingeringSessionDeliversOverTheNextConnectionBeforeItsBye) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    SendMessages(0, 3);
    m_host->CloseSession(m_wID);

    // The old connection stays open, as one does whose path has gone dark.
    const PeerConnection dark = std::exchange(m_peer, PeerConnection::To(kSessionPort));
    m_peer.Send(ReconnectRequest(0) + wire::Heartbeat(m_wID));
    ASSERT_TRUE(wire::IsAcceptance(ReadPacket(m_peer)));
    ExpectPackets(1, 3);
    m_peer.Send(wire::Ack(m_wID, 2));
    EXPECT_EQ(ReadPacket(m_peer), wire::Bye(kPeerID));
}

// A receiver that could not take one would end the session, or ask for it again for ever.
TEST_F(Session, TheShortestAndLongestMessagesPassEveryCipher) {
    const struct {
        uint16_t wSecurityType;
        size_t nLongest;
    } kCiphers[] = {{SESSION_SECURITY_NONE, 65528},
                    {SESSION_SECURITY_XOR, 65528},
                    {SESSION_SECURITY_AES_ECB, 65520},
                    {SESSION_SECURITY_SM4_ECB, 65520}};
    uint16_t wAppID = kAppID;
    for (const auto& [wSecurityType, nLongest] : kCiphers) {
        SCOPED_TRACE(wSecurityType);
        ASSERT_EQ(m_host->RegisterApplication(++wAppID, m_host.Notified().Target(), wSecurityType),
                  S_OK);
        const uint16_t wSender = m_host.Connect(LinkTo("TCP"), SESSION_TYPE_RELIABLE, wAppID);
        const uint16_t wReceiver = m_host.NextAccepted();
        for (const size_t nSize : {size_t{0}, size_t{1}, nLongest}) {
            const std::string message(nSize, 'm');
            ASSERT_EQ(m_host.Send(wSender, message), S_OK) << nSize;
            ASSERT_TRUE(m_host.NextData(wReceiver) == message) << nSize;
        }
        EXPECT_EQ(m_host.Send(wSender, std::string(nLongest + 1, 'm')), E_INVALIDARG);
    }
}

TEST_F(Session, BadPacketsAreNeverPassedOffAsDelivered) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_peer.Send(wire::Data(m_wID, "") + wire::Data(m_wID, "x") + Packets(0, 1));
    ExpectMessages(0, 1);
    m_host.SetOption(m_wID, SESSION_OPT_RECONNECT, 0);
    m_peer.Send(wire::Heartbeat(m_wID + 1));
    EXPECT_EQ(NextEvent(), SESSION_EVENT_CLOSED);

    constexpr uint16_t kCipherApp = kAppID + 1;
    ASSERT_EQ(m_host->RegisterApplication(kCipherApp, m_host.Notified().Target(),
                                          SESSION_SECURITY_AES_ECB),
              S_OK);
    ASSERT_NO_FATAL_FAILURE(Accept(kCipherApp));
    m_peer.Send(Packets(1, 4));
    EXPECT_EQ(ReadPacket(m_peer), wire::Bye(kPeerID));
    EXPECT_EQ(NextEvent(), SESSION_EVENT_CLOSED);
}

TEST_F(Session, AUdpSessionFollowsItsPeerAndSaysByeThreeTimes) {
    const Endpoint server{kLoopbackIP, kSessionPort};
    UdpPeer first;
    m_wID = HandshakeAsClient(first, server, kAppID);
    ASSERT_EQ(m_host.NextAccepted(), m_wID);

    UdpPeer second;
    second.Send(wire::Data(m_wID, "moved"), server);
    EXPECT_EQ(m_host.NextData(m_wID), "moved");
    EXPECT_EQ(m_host.Send(m_wID, std::string(1436, 'x')), E_OUTOFMEMORY);
    EXPECT_EQ(m_host.Send(m_wID, std::string(1435, 'x')), S_OK);
    EXPECT_EQ(ReadPacket(second), wire::Data(kPeerID, std::string(1435, 'x')));

    first.Send(wire::ReconnectRequest(m_wID, kAppID, kPeerID, 0, 1), server);
    EXPECT_TRUE(wire::IsAcceptance(ReadPacket(first)));
    EXPECT_EQ(NextEvent(), SESSION_EVENT_DISCONNECTED);
    EXPECT_EQ(m_host.Send(m_wID, "x"), E_HANDLE);
    first.Send(wire::Heartbeat(m_wID), server);
    EXPECT_EQ(NextEvent(), SESSION_EVENT_RECONNECTED);

    m_host->CloseSession(m_wID);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadPacket(first), wire::Bye(kPeerID));
    }
    // The listen's socket was not the session's to close.
    EXPECT_NE(HandshakeAsClient(second, server, kAppID), 0);
}

TEST_F(Session, OptionsAndSizeLimits) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    constexpr uint32_t kUntouched = 77;
    const auto get = [&](uint32_t dwOption) {
        uint32_t dwValue = kUntouched;
        uint32_t dwLength = sizeof(dwValue);
        EXPECT_EQ(m_host->GetSessionOption(m_wID, dwOption, &dwValue, &dwLength), S_OK);
        return dwValue;
    };
    const struct {
        uint32_t dwOption, dwBefore, dwSet, dwAfter;
    } kSteps[] = {{SESSION_OPT_SEND_QUEUE_MAX, 0x40000, 0x50000, 0x50000},
                  {SESSION_OPT_ACK_BUFFER_MAX, 0x80000, 5, 5},
                  {SESSION_OPT_RECONNECT, 1, 0, 0},
                  {SESSION_OPT_FIRST_RECV_CHECK, 1, 0, 0},
                  {SESSION_OPT_TIMEOUT, 60000, 1000, 15000},
                  {SESSION_OPT_HEARTBEAT_TIMEOUT, 15000, 3000, 3000},
                  {SESSION_OPT_FAST_TIMERS, 0, 2, 2},
                  {SESSION_OPT_HEARTBEAT_TIMEOUT, 1600, 90000, 90000},
                  {SESSION_OPT_TIMEOUT, 15000, 1000, 2400},
                  {SESSION_OPT_RECV_BUFFER, kUntouched, 1, kUntouched},
                  {4099, kUntouched, 1, kUntouched}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.dwOption);
        EXPECT_EQ(get(step.dwOption), step.dwBefore);
        EXPECT_EQ(m_host.SetOption(m_wID, step.dwOption, step.dwSet), S_OK);
        EXPECT_EQ(m_host->SetSessionOption(m_wID, step.dwOption, &step.dwBefore, 2), S_OK);
        EXPECT_EQ(get(step.dwOption), step.dwAfter);
    }
    uint32_t dwLength = 0;
    EXPECT_EQ(m_host->GetSessionOption(m_wID, SESSION_OPT_TIMEOUT, nullptr, &dwLength),
              E_INVALIDARG);
    EXPECT_EQ(dwLength, 4u);
    // For the socket's options the network judges the length, and corrects it.
    uint32_t dwValue = kUntouched;
    dwLength = 2;
    EXPECT_EQ(m_host->GetSessionOption(m_wID, SESSION_OPT_SNDBUF, &dwValue, &dwLength), S_OK);
    EXPECT_EQ(std::pair(dwValue, dwLength), std::pair(kUntouched, 4u));
    const uint32_t wide[] = {0x60000, 0};
    m_host->SetSessionOption(m_wID, SESSION_OPT_SEND_QUEUE_MAX, wide, sizeof(wide));
    EXPECT_EQ(get(SESSION_OPT_SEND_QUEUE_MAX), wide[0]);

    const void* const pieces[] = {"a", "b"};
    const uint32_t wrapping[] = {UINT32_MAX, 2};
    EXPECT_EQ(m_host->SendSessionDataV(m_wID, pieces, wrapping, 2), E_INVALIDARG);
}

TEST_F(Session, ClosingMayMeetAConnectorsOrAReconnectorsReport) {
    for (int i = 0; i < 20; ++i) {
        const bool bReconnecting = i % 2 == 1;
        if (bReconnecting) {
            ASSERT_NO_FATAL_FAILURE(Connect());
            m_peer.Reset();
        } else {
            m_wID = m_host.Create(LinkTo("TCP", m_listener.Port()));
        }
        m_peer = m_listener.Accept();
        ReadPacket(m_peer);
        m_peer.Send(wire::ConnectResponse(m_wID, kPeerID) + Packets(0, 1));
        m_host->CloseSession(m_wID);
        const size_t nNotified = m_host.Notified().All().size();
        // Whichever of them comes last closes the socket.
        ASSERT_TRUE(m_peer.ReadUntilClose()) << i;
        EXPECT_EQ(m_host.Notified().All().size(), nNotified);
    }
}

}  // namespace
}  // namespace test
