#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "framework/configcenter.h"
#include "platform/kernel.h"
#include "tests/support/wait.h"

namespace {

constexpr char kFutexCall[] = "202";

// True while the thread sleeps in the kernel on a lock or another futex.
bool SleepsOnFutex(DWORD dwThreadId) {
    std::string call;
    std::ifstream("/proc/self/task/" + std::to_string(dwThreadId) + "/syscall") >> call;
    return call == kFutexCall;
}

// Knows one property, and holds its first answer back until it is let go.
struct HeldInquiry final : IGetClientProperty {
    BOOL GetPropertyValue(const char* /*pszName*/, char* pBuffer,
                          uint32_t* /*pdwLength*/) override {
        if (bFreed) bCalledWhenFreed = true;
        if (!bEntered.exchange(true)) release.wait();
        pBuffer[0] = 'x';
        return TRUE;
    }

    std::atomic<bool> bEntered = false;
    std::atomic<bool> bFreed = false;
    std::atomic<bool> bCalledWhenFreed = false;
    std::shared_future<void> release;
};

TEST(ConfigCenterOnLinux, ReplacingTheInquiryWaitsForTheLookupThatUsesIt) {
    CConfigCenter config(nullptr);
    const PropCondition conditions[] = {{"a", "x"}, {"b", "x"}};
    config.LocalSet("key", conditions, std::size(conditions), "both");

    std::promise<void> release;
    HeldInquiry oldInquiry;
    oldInquiry.release = release.get_future().share();
    HeldInquiry newInquiry;
    std::promise<void> noHold;
    noHold.set_value();
    newInquiry.release = noHold.get_future().share();
    config.SetPropInquiryInterface(&oldInquiry);

    std::thread lookup([&] {
        char szValue[16];
        uint32_t dwLength = sizeof(szValue);
        EXPECT_TRUE(config.LocalGet("key", szValue, &dwLength));
    });
    ASSERT_TRUE(test::WaitUntil([&] { return oldInquiry.bEntered.load(); }));

    std::atomic<DWORD> dwReplacer = 0;
    std::atomic<bool> bReplaced = false;
    std::thread replace([&] {
        dwReplacer = GetCurrentThreadId();
        config.SetPropInquiryInterface(&newInquiry);
        bReplaced = true;
        // What a host does next.
        oldInquiry.bFreed = true;
    });
    ASSERT_TRUE(test::WaitUntil(
        [&] { return bReplaced || (dwReplacer != 0 && SleepsOnFutex(dwReplacer)); }));
    EXPECT_FALSE(bReplaced);

    release.set_value();
    lookup.join();
    replace.join();
    EXPECT_FALSE(oldInquiry.bCalledWhenFreed);
    EXPECT_FALSE(newInquiry.bEntered);
}

}  // namespace
