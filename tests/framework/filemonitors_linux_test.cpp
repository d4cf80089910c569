#include <gtest/gtest.h>

#include "platform/linux/testclock.h"
#include "tests/framework/filemonitorhelpers.h"
#include "tests/support/sleepers.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// An idle monitor sleeps in epoll, so a futex is the pause.
bool Pauses(const CFileUpdateMonitor& monitor) {
    return FallsAsleep(monitor.GetThreadID(), SleepsIn::kFutex);
}

TEST(FileUpdateMonitor, PauseLosesNoWriteAndHoldsUpNoStop) {
    fs::create_directory("pause");
    WriteOldFile("draft");
    ChangeCounter counter;
    CFileUpdateMonitor monitor;
    monitor.AddFile("pause/file", &counter);
    monitor.Start("pause");
    ASSERT_TRUE(FallsAsleep(monitor.GetThreadID(), SleepsIn::kEpoll));

    fs::rename("draft", "pause/file");
    ASSERT_TRUE(Pauses(monitor));
    AppendToFile("pause/file");
    platform::AdvanceClock(CFileUpdateMonitor::kSettleMs);
    ASSERT_TRUE(counter.Reaches(1));

    // The second report is on its way, and would arrive if Stop waited for it.
    ASSERT_TRUE(Pauses(monitor));
    monitor.Stop();
    EXPECT_EQ(counter.nCalls, 1);
}

TEST(FileWatch, FollowsAnEditorThatRenames) {
    WriteOldFile("edit/file");
    ChangeCounter counter;
    CFileWatch watch;
    ASSERT_TRUE(watch.Start("edit/file", &counter));

    // The watch looks at the folder while the name is free.
    fs::rename("edit/file", "edit/backup");
    WriteWholeFile("edit/draft", "new");
    ASSERT_TRUE(FallsAsleep(watch.GetThreadID(), SleepsIn::kEpoll));
    EXPECT_FALSE(fs::exists("edit/file"));
    EXPECT_EQ(counter.nCalls, 0);

    fs::rename("edit/draft", "edit/file");
    EXPECT_TRUE(counter.Reaches(1));
}

}  // namespace
}  // namespace test
