/*
 * Sets a test clock to check which dated log folders WLogAllocator deletes at its start and as
 * hours pass. With 7 days at noon on 2024-05-08, the folder 2024-05-01 goes and 2024-05-02 stays
 * until the date changes.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "framework/wlogallocator.h"
#include "platform/linux/testclock.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

using namespace std::chrono_literals;

TEST(WLogAllocatorClock, SweepsItsOwnFolderAtStartAndHourly) {
    const std::chrono::sys_time<std::chrono::milliseconds> noon =
        std::chrono::sys_days(2024y / 5 / 8) + 12h;
    platform::SetSystemClock(noon.time_since_epoch().count());
    // In turn: another root, a day still within the limit, an impossible date, a name without a
    // date, and a file instead of a folder.
    const std::set<std::string> kept = {"log/2020-01-01/a", "own/2024-05-02/a", "own/2020-02-30/a",
                                        "own/logs/a", "own/2020-01-01"};
    for (const std::string& path : kept) {
        test::WriteWholeFile(path);
    }
    test::WriteWholeFile("own/2024-05-01/sub/a");

    WLogAllocator allocator(nullptr);
    allocator.SetLogDir(L"own");
    allocator.Start(TRUE, 7);
    EXPECT_TRUE(test::WaitUntil([] { return !std::filesystem::exists("own/2024-05-01"); }));
    allocator.Stop();
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }

    allocator.Start(TRUE, 7);
    // Each try adds an hour, so midnight is reached after twelve.
    EXPECT_TRUE(test::WaitUntil([] {
        platform::AdvanceClock(std::chrono::milliseconds(1h).count());
        return !std::filesystem::exists("own/2024-05-02");
    }));
}

}  // namespace
