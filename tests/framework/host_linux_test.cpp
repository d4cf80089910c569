#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <filesystem>

#include "kestrum/configcenter.h"
#include "kestrum/network.h"
#include "platform/testing.h"
#include "tests/support/framework.h"

namespace {

using platform::testing::CountHandles;
using platform::testing::CountThreads;

constexpr auto kLoopback = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{127, 0, 0, 1});
constexpr uint16_t kPort = 7000;

void LoadRunAndUnload() {
    const test::Framework framework({.pszLogDir = L"reloads"});
}

TEST(HostOnLinux, LoadingAgainLeavesNoThreadOrDescriptor) {
    LoadRunAndUnload();
    const size_t nThreads = CountThreads();
    const size_t nHandles = CountHandles();
    LoadRunAndUnload();
    LoadRunAndUnload();
    EXPECT_TRUE(test::WaitUntil([&] { return CountThreads() <= nThreads; }));
    EXPECT_TRUE(test::WaitUntil([&] { return CountHandles() <= nHandles; }));
}

// Without a descriptor to spare, start-up gets as far as the network and fails at the list of local
// addresses. Whatever it started must still serve, and end with the framework.
TEST(HostOnLinux, AFailedStartUpServesAndEndsWhatItStarted) {
    const test::FrameworkLibrary library;
    const HostEntryTable& entry = library.Entry();
    // A whole life first, for what the process sets up once, a sanitizer's records included: they
    // would want descriptors too.
    ASSERT_EQ(entry.InitFrameWork(TRUE, L"", L"log", nullptr, 0), S_OK);
    entry.ReleaseFrameWork();
    const size_t nThreads = CountThreads();
    {
        const platform::testing::DescriptorShortage shortage;
        EXPECT_EQ(entry.InitFrameWork(TRUE, L"", L"log", nullptr, 0), E_UNEXPECTED);
    }
    {
        const auto pConfig = library.Query<IConfigCenter>(IID_IConfigCenter);
        ASSERT_TRUE(pConfig);
        EXPECT_TRUE(pConfig->Set("key", "value"));
        char szValue[8];
        uint32_t dwLength = sizeof(szValue);
        EXPECT_TRUE(pConfig->Get("key", szValue, &dwLength));

        // The network had started, so it was the next step that failed.
        const auto pNetwork = library.Query<IWNetwork>(IID_IWNetwork);
        const NotifyInfo noNotify = {NOTIFY_MODE_NONE, 0};
        const uint32_t dwSock = pNetwork->CreateUdpSock(kLoopback, kPort, FALSE, &noNotify, 0);
        EXPECT_NE(dwSock, 0u);
        EXPECT_EQ(pNetwork->CloseUdpSock(dwSock), WNET_OK);
    }
    EXPECT_EQ(entry.ReleaseFrameWork(), S_OK);
    void* pNone = nullptr;
    EXPECT_EQ(entry.QueryFramework(IID_IUnknown, &pNone), E_UNEXPECTED);
    EXPECT_FALSE(entry.HasObjects());
    EXPECT_TRUE(test::WaitUntil([&] { return CountThreads() <= nThreads; }));
    std::filesystem::remove_all("log");
}

}  // namespace
