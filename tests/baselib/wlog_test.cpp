#include "baselib/wlog.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace {

using namespace VIDIZAVO;
using test::FilesUnder;
using test::ReadWholeFile;

std::string WithoutTimeStamps(const std::string& text) {
    static const std::regex timeStamp(R"(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\r?\n)");
    return std::regex_replace(text, timeStamp, "");
}

TEST(WLog, WritesToAFixedPathAndKeepsOneBackup) {
    test::WriteWholeFile("d/app.log", "last run");
    test::WriteWholeFile("d/app.log.bak", "the run before");
    WLog log(WLOG_MODE_FILE, 0, L"d\\app.log");
    EXPECT_EQ(ReadWholeFile("d/app.log.bak"), "last run");

    log.Printf(L"%s\n%d\n", L"one", 2);
    log.Printf(L"%s", std::wstring(2000, L'x').c_str());
    const std::string written = ReadWholeFile("d/app.log");
    EXPECT_EQ(written.substr(24, 5), "\r\none");
    EXPECT_EQ(WithoutTimeStamps(written), "one\n2\r\n" + std::string(1022, 'x'));

    log.SetMaxSize(static_cast<uint32_t>(written.size()));
    log.Printf(L"next");
    log.SetMode(0);
    log.Printf(L"switched off");
    EXPECT_EQ(ReadWholeFile("d/app.log.bak"), written);
    EXPECT_EQ(WithoutTimeStamps(ReadWholeFile("d/app.log")), "next");
}

TEST(WLog, LosesNoLineWhenThreadsRotateDatedFiles) {
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    WLog log(WLOG_MODE_FILE, 0, L"app", 1);
    log.SetMaxSize(100);
    std::vector<std::thread> threads(kThreads);
    for (std::thread& thread : threads) {
        thread = std::thread([&] {
            for (int i = 0; i < kLines; ++i) {
                log.Printf(L"line\n");
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::string all;
    for (const std::string& path : FilesUnder("log")) {
        all += ReadWholeFile(path);
    }
    ScrambleLog(all);
    std::string expected;
    for (int i = 0; i < kThreads * kLines; ++i) {
        expected += "line\r\n";
    }
    EXPECT_EQ(WithoutTimeStamps(all), expected);
    EXPECT_GT(FilesUnder("log").size(), 10u);
}

TEST(WLog, KeepsTheConsoleButGivesUpTheFileWhenItCannotBeOpened) {
    testing::internal::CaptureStdout();
    WLog log(WLOG_MODE_FILE | WLOG_MODE_CONSOLE, 0, L"missing/app.log", 1);
    log.SetFileName(L"./app.log");
    log.Printf(L"plain");
    EXPECT_EQ(WithoutTimeStamps(testing::internal::GetCapturedStdout()), "plain");
    EXPECT_EQ(ReadWholeFile("app.log"), "");
}

}  // namespace
