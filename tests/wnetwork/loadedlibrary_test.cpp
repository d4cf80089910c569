// The network as a host meets it: inside the built library.
#include <gmock/gmock.h>

#include "kestrum/network.h"
#include "tests/support/framework.h"
#include "tests/support/scriptedpeer.h"

namespace {

using namespace test;

// Leaves its sockets open, with an event queued, for the shutdown to end.
void RunWholeLife(bool bServer) {
    constexpr uint16_t kPort = 7000;
    PeerConnection peer;
    {
        const Framework framework({.bServer = bServer});
        const auto pNet = framework.Query<IWNetwork>(IID_IWNetwork);
        ASSERT_TRUE(pNet);
        const NotifyInfo nobody;
        EXPECT_NE(pNet->CreateUdpSock(kLoopbackIP, kPort, TRUE, &nobody, 0), 0u);
        EXPECT_EQ(pNet->Ping(kLoopbackIP, &nobody), WNET_OK);

        const uint32_t dwListen = pNet->AddListen(kLoopbackIP, kPort, &nobody);
        peer = PeerConnection::To(kPort);
        ASSERT_TRUE(peer.Send("hello"));
        WNET_EVENT* pAccepted = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (pAccepted = pNet->PopupTcpMsg(dwListen, 0)); }));
        EXPECT_EQ(pNet->SendTcpData(pAccepted->dwSock, "welcome", 7), WNET_OK);
        pNet->FreeTcpEvent(0, pAccepted);
        EXPECT_EQ(peer.Read(7), "welcome");

        const uint32_t dwLastId = WNET_FIRST_TCP_SOCK + (bServer ? 10000 : 1000) - 1;
        EXPECT_EQ(pNet->SetTcpUserData(dwLastId, 0), WNET_ERR_FAIL);
        EXPECT_EQ(pNet->SetTcpUserData(dwLastId + 2, 0), WNET_ERR_BAD_SOCK);
    }
    EXPECT_EQ(peer.ReadUntilClose(), "");
}

TEST(LoadedLibrary, ServesTheNetworkAndLeavesNothingBehind) {
    using platform::testing::CountHandles;
    using platform::testing::CountThreads;
    // On Windows each load leaves handles behind, even without a start-up.
    const FrameworkLibrary staysLoaded;
    RunWholeLife(true);
    EXPECT_THAT(ReadLogs(), testing::HasSubstr("max tcp count = 10000,max udp count = 10000."));
    const size_t nThreads = CountThreads();
    const size_t nHandles = CountHandles();
    RunWholeLife(false);
    RunWholeLife(true);
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= nThreads; }));
    EXPECT_TRUE(WaitUntil([&] { return CountHandles() <= nHandles; }))
        << CountHandles() << " handles after " << nHandles;
}

}  // namespace
