// The pieces of a session's state, each alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/memoryallocator.h"
#include "sessionmanager/session/ackbuffer.h"
#include "sessionmanager/session/heartbeat.h"
#include "sessionmanager/session/recvsequence.h"
#include "sessionmanager/session/sessioneventqueue.h"
#include "sessionmanager/session/tcppacketreader.h"
#include "sessionmanager/threadmessages.h"
#include "tests/support/hex.h"

namespace {

using test::FromHex;
using test::ToHex;
using AckResult = AckBuffer::AckResult;
using Action = Heartbeat::Action;

class WithAllocator : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_allocator.Init(128, 0x20000, 2)); }

    CMemoryAllocator m_allocator{nullptr};
};

class AckBufferTest : public WithAllocator {
protected:
    void Append(uint32_t dwCount, uint32_t dwSize, bool bWritten = true) {
        RefPtr<IWBuffer> pPacket;
        ASSERT_EQ(m_allocator.Alloc(dwSize, pPacket.Receive()), S_OK);
        pPacket->SetDataLen(dwSize);
        for (uint32_t i = 0; i < dwCount; ++i) {
            ASSERT_TRUE(m_buffer.Append(pPacket));
            if (bWritten) m_buffer.MarkWritten();
        }
    }

    AckBuffer m_buffer;
};

TEST_F(AckBufferTest, BlocksByBytesAndByCount) {
    const struct {
        uint32_t dwLimit, dwSize, dwBlockedAt;
    } kCases[] = {
        {AckBuffer::kDefaultByteLimit, 60000, 9}, {100000, 60000, 7}, {UINT32_MAX, 7, 50000}};
    for (const auto& [dwLimit, dwSize, dwBlockedAt] : kCases) {
        SCOPED_TRACE(dwBlockedAt);
        m_buffer = {};
        m_buffer.SetByteLimit(dwLimit);
        Append(dwBlockedAt - 1, dwSize);
        EXPECT_FALSE(m_buffer.IsBlocked());
        Append(1, dwSize);
        EXPECT_TRUE(m_buffer.IsBlocked());
        m_buffer.Acknowledge(0);
        EXPECT_FALSE(m_buffer.IsBlocked());
    }
}

TEST_F(AckBufferTest, ReleasesOnlyWhatWasWrittenAlsoAcrossTheWrap) {
    for (const uint16_t wLast : {32766, 65533}) {
        Append(32767, 7);
        ASSERT_EQ(m_buffer.Acknowledge(wLast), AckResult::kReleased);
    }
    Append(4, 10);  // 65534, 65535, 0 and 1
    Append(2, 10, /*bWritten=*/false);
    EXPECT_EQ(m_buffer.GetNextSeq(), 4);

    EXPECT_EQ(m_buffer.Acknowledge(65533), AckResult::kStale);
    EXPECT_EQ(m_buffer.Acknowledge(2), AckResult::kNeverWritten);
    EXPECT_EQ(m_buffer.Acknowledge(4), AckResult::kNeverWritten);
    EXPECT_EQ(m_buffer.GetCount(), 6u);
    EXPECT_EQ(m_buffer.Acknowledge(0), AckResult::kReleased);
    EXPECT_EQ(m_buffer.GetBytes(), 30u);
    EXPECT_EQ(m_buffer.GetUnwrittenCount(), 2u);
    m_buffer.MarkAllUnwritten();
    EXPECT_EQ(m_buffer.GetUnwrittenCount(), 3u);
}

TEST(RecvSequence, OwesAnAcknowledgementAfterThreePacketsOrTwoSeconds) {
    constexpr uint32_t kStart = UINT32_MAX - 1000;
    RecvSequence sequence(kStart);
    EXPECT_TRUE(sequence.IsNext(0));
    EXPECT_FALSE(sequence.IsAckDue(kStart + 5000));
    sequence.OnReceived(0);
    sequence.OnReceived(1);
    EXPECT_FALSE(sequence.IsAckDue(kStart + 1999));
    EXPECT_TRUE(sequence.IsAckDue(kStart + 2000));
    sequence.OnReceived(2);
    EXPECT_TRUE(sequence.IsAckDue(kStart));
    sequence.OnAckSent(kStart);
    EXPECT_FALSE(sequence.IsAckDue(kStart + 5000));

    sequence.OnAckSent(kStart);
    sequence.OnAckRefused();
    EXPECT_TRUE(sequence.IsAckDue(kStart));
}

TEST(SessionTiming, DerivesTheDisconnectWaitWithoutWrapping) {
    const struct {
        TimerSet timers;
        uint32_t dwAsked;
        bool bShortWait;
        uint32_t dwTimeout, dwWait;
    } kCases[] = {{kNormalTimers, 60000, false, 60000, 180000},
                  {kNormalTimers, 60000, true, 60000, 20000},
                  {kNormalTimers, 1000, true, 15000, 10000},
                  {kFastTimers, 1000, false, 2400, 7200},
                  {kNormalTimers, 0x55555556, false, 0x55555556, UINT32_MAX}};
    for (const auto& row : kCases) {
        SessionTiming timing{.timers = row.timers};
        timing.SetTimeout(row.dwAsked, row.bShortWait);
        EXPECT_EQ(timing.dwTimeoutMs, row.dwTimeout);
        EXPECT_EQ(timing.dwDisconnectWaitMs, row.dwWait);
    }
}

// Runs on the test's own clock.
class FakeTimer final : public IPvTimer {
public:
    FakeTimer(uint32_t dwID, const uint32_t* pdwNow) : m_dwID(dwID), m_pdwNow(pdwNow) {}

    BOOL Start(BOOL bRepeat, uint32_t dwMs, const PvTimerNotify* /*pNotify*/) override {
        m_dwPeriod = bRepeat ? dwMs : 0;
        m_dwDue = *m_pdwNow + dwMs;
        return TRUE;
    }
    BOOL Stop() override { return std::exchange(m_dwDue, 0) != 0; }
    BOOL IsRunning() override { return m_dwDue != 0; }
    BOOL IsMyId(uint32_t dwID) override { return dwID == m_dwID; }

    bool Expires() {
        if (m_dwDue != *m_pdwNow) return false;
        m_dwDue = m_dwPeriod != 0 ? m_dwDue + m_dwPeriod : 0;
        return true;
    }

private:
    const uint32_t m_dwID;
    const uint32_t* const m_pdwNow;
    uint32_t m_dwDue = 0;
    uint32_t m_dwPeriod = 0;
};

TEST(Heartbeat, HurriesWhileUnansweredAndThenGivesUp) {
    uint32_t dwNow = 0;
    const std::shared_ptr<FakeTimer> timers[] = {std::make_shared<FakeTimer>(0, &dwNow),
                                                 std::make_shared<FakeTimer>(1, &dwNow)};
    Heartbeat heartbeat(timers[0], timers[1], &kNormalTimers, nullptr);
    using Times = std::vector<uint32_t>;
    const auto timesOf = [&](Action action, uint32_t dwUntil) {
        Times times;
        while (dwNow < dwUntil) {
            ++dwNow;
            for (const uint32_t dwID : {1, 0}) {
                if (timers[dwID]->Expires() && heartbeat.OnTimer(dwID, dwNow) == action) {
                    times.push_back(dwNow);
                }
            }
        }
        return times;
    };

    heartbeat.Start(dwNow);
    EXPECT_EQ(timesOf(Action::kSend, 7000), (Times{5000, 6500, 7000}));
    heartbeat.MarkAlive(dwNow);
    // An expiry that was on its way when the peer answered.
    EXPECT_EQ(heartbeat.OnTimer(1, dwNow), Action::kNone);
    EXPECT_EQ(timesOf(Action::kSend, 13000), Times{12000});
    EXPECT_EQ(timesOf(Action::kTimeOut, 23000), Times{22500});

    heartbeat.Stop();
    EXPECT_EQ(heartbeat.OnTimer(0, dwNow), Action::kNone);
    EXPECT_FALSE(timers[0]->IsRunning() || timers[1]->IsRunning());
}

class PacketReaderTest : public WithAllocator, protected ITcpPacketCallback {
protected:
    static constexpr uint16_t kSession = 0x0102;
    using Packets = std::vector<std::string>;

    PacketReaderTest() {
        m_reader.Init(&m_allocator, this);
        m_reader.SetVersion(kProtocolVersion);
    }

    ReadResult OnTcpPacket(const SessionPacketHeader& /*header*/, IWBuffer* pPacket) override {
        if (m_packets.size() >= m_nRoom) return ReadResult::kHeldBack;
        m_packets.push_back(ToHex({pPacket->Buffer(), pPacket->DataLen()}));
        return ReadResult::kTaken;
    }

    ReadResult Read(ByteView bytes, uint32_t dwSock = 1) {
        return m_reader.ProcessTcpPacket(dwSock, bytes, kSession);
    }

    const Packets m_expected = {"00090102030000aabb", "0005010263", "00070102030001"};
    const std::vector<uint8_t> m_stream = FromHex(m_expected[0] + m_expected[1] + m_expected[2]);
    CTcpPacketReader m_reader;
    Packets m_packets;
    size_t m_nRoom = SIZE_MAX;
};

TEST_F(PacketReaderTest, GivesTheSamePacketsWhereverTheStreamIsCutOrHeldBack) {
    for (size_t nCut = 0; nCut <= m_stream.size(); ++nCut) {
        SCOPED_TRACE(nCut);
        m_packets.clear();
        m_nRoom = 0;
        for (ByteView piece : {ByteView(m_stream).first(nCut), ByteView(m_stream).subspan(nCut)}) {
            while (m_reader.ProcessTcpPacket(1, piece, kSession) == ReadResult::kHeldBack) {
                ++m_nRoom;
            }
        }
        EXPECT_EQ(m_packets, m_expected);
    }
}

TEST_F(PacketReaderTest, RefusesBadHeadersAndForgetsAnotherSocketsBytes) {
    for (const char* pszHeader : {"0005 0103 63", "0004 0102 63", "0005 0102 62", "0005 0102 a3"}) {
        m_reader.Reset();
        EXPECT_EQ(Read(FromHex(pszHeader)), ReadResult::kFailed) << pszHeader;
    }
    EXPECT_EQ(Read(ByteView(m_stream).first(6), 2), ReadResult::kTaken);
    EXPECT_EQ(Read(m_stream, 3), ReadResult::kTaken);
    EXPECT_EQ(m_packets, m_expected);
}

class EventQueueTest : public testing::Test {
protected:
    using PushResult = SessionEventQueue::PushResult;

    EventQueueTest() {
        const NotifyCallback onResume = [](uintptr_t message, uint32_t, uint32_t dwID, uint32_t,
                                           uintptr_t self) -> BOOL {
            EXPECT_EQ(message, kMsgResumeSession);
            EXPECT_EQ(dwID, 7u);
            // The first post fails.
            return ++reinterpret_cast<EventQueueTest*>(self)->m_nResumes > 1;
        };
        m_queue.Open(&m_config, 7,
                     {NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(onResume), 0,
                      reinterpret_cast<uintptr_t>(this)});
    }

    void FillTo(uint32_t dwCount) {
        while (m_queue.GetCount() < dwCount) {
            ASSERT_NE(m_queue.PushData(m_config.AllocSessionEvent()), PushResult::kRefused);
        }
    }

    void DrainTo(uint32_t dwCount) {
        while (m_queue.GetCount() > dwCount) {
            ASSERT_EQ(m_queue.Pop()->nEventType, SESSION_EVENT_DATA);
        }
    }

    CGlobalConfig m_config;
    SessionEventQueue m_queue;
    int m_nResumes = 0;
};

TEST_F(EventQueueTest, AsksToResumeBelowTwoHundredUntilThePostSucceeds) {
    FillTo(599);
    EXPECT_FALSE(m_queue.IsCongested());
    FillTo(600);
    DrainTo(200);
    EXPECT_TRUE(m_queue.IsCongested());
    EXPECT_EQ(m_nResumes, 0);
    DrainTo(199);
    EXPECT_FALSE(m_queue.IsCongested());
    EXPECT_EQ(m_nResumes, 1);
    DrainTo(0);
    EXPECT_EQ(m_nResumes, 2);
}

TEST_F(EventQueueTest, KeepsTheOtherEventsInOrderAndInFewPlacesWhenFull) {
    FillTo(SessionEventQueue::kCapacity);
    EXPECT_EQ(m_queue.PushData(m_config.AllocSessionEvent()), PushResult::kRefused);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 5000; ++i) {
        for (const uint32_t nType :
             {SESSION_EVENT_DISCONNECTED, SESSION_EVENT_WRITABLE, SESSION_EVENT_RECONNECTED}) {
            ASSERT_EQ(m_queue.Post(nType), PushResult::kBehindOthers);
            if (nType != SESSION_EVENT_WRITABLE || i == 0) expected.push_back(nType);
        }
    }
    m_queue.Post(expected.emplace_back(SESSION_EVENT_CLOSED));
    ASSERT_EQ(m_queue.GetCount(), SessionEventQueue::kCapacity + 4);

    DrainTo(4);
    std::vector<uint32_t> taken;
    while (const SessionEventPtr event = m_queue.Pop()) {
        taken.push_back(event->nEventType);
    }
    EXPECT_EQ(taken, expected);
}

// The first events of a session come before the application has heard of it, let alone set its
// values on it.
TEST_F(EventQueueTest, EachEventCarriesTheUserValuesOfWhenItIsTaken) {
    using UserValues = SessionEventQueue::UserValues;
    m_queue.Post(SESSION_EVENT_CREATED);
    m_queue.PushData(m_config.AllocSessionEvent());
    m_queue.SetUserValues({1, 2});
    m_queue.Post(SESSION_EVENT_DISCONNECTED);
    m_queue.SetUserValues({3, 4});
    m_queue.Post(SESSION_EVENT_RECONNECTED);
    m_queue.Post(SESSION_EVENT_DISCONNECTED);

    const struct {
        uint32_t nEventType;
        UserValues values;
    } kExpected[] = {{SESSION_EVENT_CREATED, {3, 4}},
                     {SESSION_EVENT_DATA, {3, 4}},
                     {SESSION_EVENT_DISCONNECTED, {3, 4}},
                     {SESSION_EVENT_RECONNECTED, {5, 6}},
                     {SESSION_EVENT_DISCONNECTED, {5, 6}}};
    // The changes of the connection share one place.
    EXPECT_EQ(m_queue.GetCount(), 3u);
    for (const auto& [nEventType, values] : kExpected) {
        const SessionEventPtr event = m_queue.Pop();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->nEventType, nEventType);
        EXPECT_EQ(event->wSessionID, 7u);
        EXPECT_EQ((UserValues{event->dwUserData1, event->dwUserData2}), values) << nEventType;
        if (nEventType == SESSION_EVENT_DISCONNECTED) m_queue.SetUserValues({5, 6});
    }
    EXPECT_FALSE(m_queue.Pop());
}

}  // namespace
