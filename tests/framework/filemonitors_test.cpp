/*
 * Exercises the two ways of noticing a change on disk: a monitor that maps many paths to callbacks
 * across several folders, and a watch on one file or one folder. Each test writes files with an
 * old date, hands counters to the monitors, appends once and waits for the counts. The counters
 * are declared before the monitors, so they are destroyed after them.
 */
#include <gtest/gtest.h>

#include "tests/framework/filemonitorhelpers.h"

namespace test {
namespace {

TEST(FileUpdateMonitor, ReportsAWrittenFileOnceToEachOfItsCallbacks) {
    WriteOldFile("first/a");
    WriteOldFile("second/a");
    WriteOldFile("second/b");
    ChangeCounter twice, once, untouched;
    CFileUpdateMonitor monitor;
    monitor.AddFile(nullptr, &untouched);
    monitor.AddFile("second/a", &untouched);
    monitor.AddFile("second/b", &twice);
    monitor.Start("missing");
    EXPECT_FALSE(monitor.IsRunning());
    monitor.Start("first");
    monitor.Start("second");
    monitor.Start(nullptr);
    // This repeats a registration made before the start; one write must still reach the counter
    // only once.
    monitor.AddFile("second/b", &twice);
    monitor.AddFile("second/b", &once);
    monitor.AddFile("second/b", nullptr);
    EXPECT_TRUE(VIDIZAVO::WThread::PostMessage(&monitor, WM_USER));

    const ULONGLONG nStart = GetTickCount64();
    AppendToFile("second/b");
    EXPECT_TRUE(once.Reaches(1));
    // A report comes only after the settle time; the tenth taken off allows for the coarse steps
    // of the tick count.
    EXPECT_GT(GetTickCount64() - nStart, CFileUpdateMonitor::kSettleMs * 9 / 10);
    monitor.Stop();
    EXPECT_EQ(once.lastPath, "second/b");
    EXPECT_EQ(twice.nCalls, 1);
    EXPECT_EQ(untouched.nCalls, 0);
}

TEST(FileWatch, ReportsAFileOrEveryWriteInAFolder) {
    WriteOldFile("watch/file");
    WriteOldFile("watch/other");
    ChangeCounter file, folder;
    CFileWatch fileWatch, folderWatch;
    EXPECT_FALSE(fileWatch.Start("missing/file", &file));
    EXPECT_FALSE(fileWatch.Start("watch", &file));
    EXPECT_FALSE(fileWatch.IsRunning());
    EXPECT_FALSE(folderWatch.Start("missing\\", &folder));
    EXPECT_FALSE(folderWatch.IsRunning());
    EXPECT_TRUE(fileWatch.Start("created", &file));
    EXPECT_TRUE(std::filesystem::exists("created"));

    ASSERT_TRUE(fileWatch.Start("watch/file", &file));
    ASSERT_TRUE(folderWatch.Start("watch\\", &folder));
    for (int i = 0; i < 2; ++i) {
        // Each round wants one call more than it found, so the second shows that the watch goes on
        // after a report.
        const int nBefore = folder.nCalls;
        AppendToFile("watch/other");
        EXPECT_TRUE(folder.Reaches(nBefore + 1));
    }
    EXPECT_EQ(file.nCalls, 0);
    AppendToFile("watch/file");
    EXPECT_TRUE(file.Reaches(1));
}

}  // namespace
}  // namespace test
