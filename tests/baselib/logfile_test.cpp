/*
 * Tests the names and stored bytes of log files, the time line, and the dates read from folder
 * names. The files are read back from disk, so the tests see what was really written.
 */
#include "baselib/logfile.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace {

using namespace VIDIZAVO;
using test::ReadWholeFile;

// The third field is the day of the week, so this is Wednesday, 8 May 2024, 09:05:03.
constexpr SYSTEMTIME kTime = {2024, 5, 3, 8, 9, 5, 3, 0};

TEST(LogFile, NeverEmptiesADatedFile) {
    // All four are opened for the same second, so each finds the earlier names taken and gets the
    // next ending.
    const std::string endings[] = {"", "-baselib_test", "-baselib_test-2", "-baselib_test-3"};
    LogFile file;
    for (const std::string& ending : endings) {
        ASSERT_TRUE(file.OpenDated(L"logs", L"Net", kTime));
        file.Write("in" + ending, false);
        EXPECT_EQ(file.BytesWritten(), 2 + ending.size());
    }
    for (const std::string& ending : endings) {
        EXPECT_EQ(ReadWholeFile("logs/2024-05-08/Net-09-05-03" + ending + ".log"), "in" + ending);
    }

    EXPECT_FALSE(file.OpenDated(L"no/such", L"Net", kTime));
    EXPECT_EQ(file.Write("lost", false), 0u);
}

TEST(LogFile, KeepsTheStoredFormat) {
    LogFile file;
    ASSERT_TRUE(file.OpenEmpty(L"scrambled"));
    // Each byte is changed by itself, wherever it stands: 9000 equal letters stay 9000 equal
    // bytes.
    EXPECT_EQ(file.Write(std::string(9000, 'a') + 'b', true), 9001u);
    EXPECT_EQ(ReadWholeFile("scrambled"), std::string(9000, '\xC4') + '\xC7');
    EXPECT_EQ(TimeStampLine(kTime), "Wed May  8 09:05:03 2024\r\n");
}

TEST(LogFile, ReadsOnlyRealDatesFromFolderNames) {
    for (const wchar_t* pszName : {L"2024-02-29", L"2024-2-29", L"2024-02-29.1"}) {
        EXPECT_TRUE(ParseDatedFolder(pszName) == std::chrono::year(2024) / 2 / 29) << pszName;
    }
    // Among these, 2023-02-29 has the right form but is no leap day.
    for (const wchar_t* pszName : {L"", L"logs", L"2024-5", L"2023-02-29", L"2024-13-01",
                                   L"2024-00-10", L"2024-05--1", L"-024-05-01", L"12024-05-01"}) {
        EXPECT_FALSE(ParseDatedFolder(pszName)) << pszName;
    }
}

}  // namespace
