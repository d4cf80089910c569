#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "baselib/wlog.h"
#include "platform/linux/testclock.h"
#include "tests/support/files.h"

namespace {

using namespace VIDIZAVO;
using testing::EndsWith;
using testing::StartsWith;

TEST(WLogOnLinux, StartsADatedFileEachDay) {
    constexpr int64_t kMsPerDay = 86'400'000;
    constexpr int64_t kNoonOn8May2024 = 1'715'169'600'000;
    std::filesystem::create_directory("daily");
    platform::SetSystemClock(kNoonOn8May2024);
    WLog dated(WLOG_MODE_FILE, 0, L"app", 0, L"daily");
    WLog fixed(WLOG_MODE_FILE, 0, L"./fixed");
    for (const wchar_t* pszText : {L"first", L"second"}) {
        dated.Printf(pszText);
        fixed.Printf(pszText);
        platform::AdvanceClock(kMsPerDay);
    }

    const auto files = test::FilesUnder("daily");
    ASSERT_THAT(files, testing::Each(StartsWith("daily/log/2024-05-")));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_THAT(test::ReadWholeFile(*files.begin()), EndsWith(" 2024\r\nfirst"));
    EXPECT_THAT(test::ReadWholeFile(*files.rbegin()), EndsWith(" 2024\r\nsecond"));
    EXPECT_FALSE(std::filesystem::exists("fixed.bak"));
}

}  // namespace
