#include "platform/completionport.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <utility>

#include "tests/support/scriptedpeer.h"

namespace platform {
namespace {

constexpr uintptr_t kKey = 77;

struct TextRequest : IoRequest {
    explicit TextRequest(std::string content) : text(std::move(content)) {
        buffer = test::AsBuffer(text);
    }

    std::string text;
};

class CompletionPortTest : public ::testing::Test {
protected:
    Completion Next() { return m_port.Dequeue(test::kPatienceMs).value_or(Completion{}); }

    CompletionPort m_port;
};

TEST_F(CompletionPortTest, CarriesAStreamBothWaysUpToItsEnd) {
    test::PeerListener listener;
    const auto ours = test::PeerConnection::To(listener.Port());
    auto peer = listener.Accept();
    ASSERT_TRUE(m_port.Attach(ours.Get(), kKey));
    EXPECT_FALSE(CompletionPort().Attach(ours.Get(), kKey));

    const auto pRecv = std::make_shared<TextRequest>("........");
    ASSERT_TRUE(m_port.Post(ours.Get(), IoOperation::kRecv, pRecv));
    EXPECT_FALSE(m_port.Dequeue(10));
    peer.Send("hello");
    const Completion received = Next();
    EXPECT_EQ(received.key, kKey);
    EXPECT_EQ(received.pRequest, pRecv);
    EXPECT_EQ(pRecv->text.substr(0, received.dwBytes), "hello");

    // Far more than the system's buffers hold, so that sends have to wait.
    SetSocketOption(ours.Get(), SocketOption::kSendBuffer, 0x8000);
    const auto pSend = std::make_shared<TextRequest>(std::string(1 << 20, 'x'));
    auto read = std::async(std::launch::async, [&] { return peer.Read(pSend->text.size()); });
    while (!pSend->buffer.empty()) {
        ASSERT_TRUE(m_port.Post(ours.Get(), IoOperation::kSend, pSend));
        const uint32_t dwSent = Next().dwBytes;
        ASSERT_GT(dwSent, 0U);
        pSend->buffer = pSend->buffer.subspan(dwSent);
    }
    EXPECT_TRUE(read.get() == pSend->text);

    ASSERT_TRUE(m_port.Post(ours.Get(), IoOperation::kRecv, pRecv));
    peer.Close();
    const Completion end = Next();
    EXPECT_EQ(end.pRequest, pRecv);
    EXPECT_EQ(end.dwBytes, 0U);
    EXPECT_EQ(end.nError, 0);
}

TEST_F(CompletionPortTest, CarriesDatagramsAndCompletesACutOneOnce) {
    const test::UdpPeer ours;
    test::UdpPeer peer;
    ASSERT_TRUE(m_port.Attach(ours.Get(), kKey));
    const auto pRequest = std::make_shared<TextRequest>("....");

    for (const bool bArrivesFirst : {true, false}) {
        SCOPED_TRACE(bArrivesFirst);
        if (bArrivesFirst) {
            ASSERT_TRUE(peer.Send("too long", ours.Local()) && ours.IsReadable(test::kPatienceMs));
        }
        ASSERT_TRUE(m_port.Post(ours.Get(), IoOperation::kRecvFrom, pRequest));
        if (!bArrivesFirst) peer.Send("too long", ours.Local());
        EXPECT_EQ(Next().nError, WSAEMSGSIZE);
        EXPECT_FALSE(m_port.Dequeue(0));
    }

    pRequest->remote = {};
    ASSERT_TRUE(m_port.Post(ours.Get(), IoOperation::kRecvFrom, pRequest));
    peer.Send("ping", ours.Local());
    EXPECT_EQ(Next().dwBytes, 4U);
    EXPECT_EQ(pRequest->remote, peer.Local());
    ASSERT_TRUE(m_port.Post(ours.Get(), IoOperation::kSendTo, pRequest));
    EXPECT_EQ(Next().dwBytes, 4U);
    EXPECT_EQ(peer.Read(), "ping");
}

TEST_F(CompletionPortTest, KeepsARequestAliveUntilAClosedSocketsCompletionIsTaken) {
    for (const bool bTaken : {true, false}) {
        SCOPED_TRACE(bTaken);
        auto pPort = std::make_unique<CompletionPort>();
        test::UdpPeer sock;
        std::shared_ptr<IoRequest> pRequest = std::make_shared<TextRequest>("....");
        const std::weak_ptr pWatched = pRequest;
        ASSERT_TRUE(pPort->Attach(sock.Get(), kKey));
        ASSERT_TRUE(pPort->Post(sock.Get(), IoOperation::kRecvFrom, pRequest));
        pRequest.reset();
        EXPECT_FALSE(pWatched.expired());

        if (bTaken) {
            auto error = std::async(std::launch::async, [&] {
                return pPort->Dequeue(test::kPatienceMs).value_or(Completion{}).nError;
            });
            sock.Close();
            EXPECT_NE(error.get(), 0);
        } else {
            sock.Close();
            pPort.reset();
        }
        EXPECT_TRUE(pWatched.expired());
    }
}

}  // namespace
}  // namespace platform
