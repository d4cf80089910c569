#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "logging/logexpiry.h"
#include "platform/linux/testclock.h"
#include "tests/logging/logclock.h"
#include "tests/logging/logmgrfixture.h"
#include "tests/support/files.h"

namespace {

using namespace Palvane;
using test::LogMgrTest;

TEST_F(LogMgrTest, FoldersExpireByCalendarDays) {
    const struct {
        int nKeepDays;
        size_t nLeft;
    } cases[] = {{0, 4}, {-1, 4}, {8, 4}, {7, 3}, {2, 2}, {1, 1}};
    for (const int nHour : {0, 23}) {
        platform::SetSystemClock(test::TimeInMay(8, nHour, 30));
        for (const auto& [nKeepDays, nLeft] : cases) {
            for (const std::string day : {"01", "02", "07", "08"}) {
                test::WriteWholeFile("days/2024-05-" + day + "/x.log");
            }
            RemoveExpiredFolders(L"days/", nKeepDays);
            EXPECT_EQ(test::FilesUnder("days").size(), nLeft) << nKeepDays << " at " << nHour;
            EXPECT_TRUE(std::filesystem::exists("days/2024-05-08/x.log"));
        }
    }
}

TEST_F(LogMgrTest, TimeBringsFlushesAndSweeps) {
    platform::SetSystemClock(test::TimeInMay(8, 12, 0));
    test::WriteWholeFile("hourly/2024-05-08/x.log");
    m_pMgr->SetLogKeepDays(2);
    m_pMgr->AddLogWriter(Create("idle", 0, "hourly/"), &m_capture);
    EXPECT_TRUE(test::WaitUntil([&] {
        platform::AdvanceClock(3600 * 1000);
        return m_capture.Flushes() > 0 && !std::filesystem::exists("hourly/2024-05-08");
    }));
}

// Too long a path for Windows.
TEST_F(LogMgrTest, ADirectoryWithoutATerminatorIsSweptWhereItsFilesGo) {
    LogConfig config = test::MakeConfig("long");
    std::ranges::fill(config.szDirectory, 'd');
    const std::string expired = std::string(sizeof(config.szDirectory) - 1, 'd') + "/2001-01-01";
    test::WriteWholeFile(expired + "/x.log");
    m_pMgr->SetLogKeepDays(1);
    m_pMgr->CreateLogger(&config, LOG_LEVEL_INFO);
    EXPECT_TRUE(test::WaitUntil([&] { return !std::filesystem::exists(expired); }));
}

}  // namespace
