#include <gtest/gtest.h>

#include "platform/testing.h"
#include "tests/support/framework.h"

namespace {

using platform::testing::CountHandles;
using platform::testing::CountThreads;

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

}  // namespace
