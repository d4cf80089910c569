/*
 * Checks WLogAllocator and the loggers it hands out: one logger for a name, filtering by level,
 * the text that reaches the files, and levels taken from a configuration file while it is watched.
 * Output is judged by reading back the files under the log folder without their time stamps. The
 * last tests write the configuration file themselves, and one drives CLogControl by hand instead
 * of waiting for the watch.
 */
#include "framework/wlogallocator.h"

#include <gtest/gtest.h>

#include <sstream>

#include "baselib/logfile.h"
#include "framework/logcontrol.h"
#include "logging/logmgr.h"
#include "tests/framework/frameworklogcapture.h"
#include "tests/framework/logconfighelpers.h"

namespace {

using test::LogElement;

// Without the time-stamp lines, whose number depends on the clock.
std::string MessagesIn(const std::string& path, bool bScrambled = false) {
    std::string text = test::ReadWholeFile(path);
    // Applied to a scrambled file, the call gives back the plain text.
    if (bScrambled) VIDIZAVO::ScrambleLog(text);
    std::string messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // getline drops the '\n', which is put back here, while a '\r' stays in the line. A last
        // line without an ending gains a '\n' that the file does not hold.
        if (line.find("  :  ") != std::string::npos) messages += line + '\n';
    }
    return messages;
}

std::string MessagesUnder(const char* pszFolder, bool bScrambled = false) {
    std::string messages;
    for (const std::string& path : test::FilesUnder(pszFolder)) {
        messages += MessagesIn(path, bScrambled);
    }
    return messages;
}

class WLogAllocatorTest : public testing::Test {
protected:
    // The pointer is borrowed: it is good for as long as the fixture's allocator, and callers must
    // not release it.
    IWLog* Create(const wchar_t* pszName, int32_t nLevel = 3, uint32_t dwOutput = 0) {
        IWLog* pLog = nullptr;
        EXPECT_EQ(m_allocator.CreateLoggerDefault(pszName, nLevel, dwOutput, &pLog), S_OK);
        // The allocator keeps it alive.
        pLog->Release();
        return pLog;
    }

    WLogAllocator m_allocator{nullptr};
};

TEST_F(WLogAllocatorTest, ANameHasOneLogger) {
    IWLog* pLog = Create(L"a");
    // The existing logger is returned and the new level is ignored, as the 3 read below shows.
    EXPECT_EQ(Create(L"a", 1, WLOG_OUTPUT_FILE), pLog);
    EXPECT_NE(Create(L"A"), pLog);
    // The request for debugger output is not kept, and the mask reads 0.
    pLog->SetOutput(WLOG_OUTPUT_DEBUGGER);
    EXPECT_EQ(pLog->GetOutput(), 0U);
    EXPECT_EQ(pLog->GetLevel(), 3);
    EXPECT_STREQ(pLog->GetName(), L"a");
    EXPECT_EQ(m_allocator.CreateLogger(nullptr, 1, 0, FALSE, &pLog), E_POINTER);
    EXPECT_EQ(m_allocator.CreateLogger(L"b", 1, 0, FALSE, nullptr), E_POINTER);
}

TEST_F(WLogAllocatorTest, WritesWhatTheLevelAdmits) {
    m_allocator.Start(TRUE, 0);
    IWLog* pLog = Create(L"a", 3, WLOG_OUTPUT_FILE);
    EXPECT_EQ(pLog->Log(4, "refused\n"), E_FAIL);
    // The level is checked before the format, so null gives E_FAIL here, but E_POINTER in Print,
    // which has no level.
    EXPECT_EQ(pLog->LogW(4, nullptr), E_FAIL);
    EXPECT_EQ(pLog->Print(nullptr), E_POINTER);
    EXPECT_EQ(pLog->Log(3, "%d\n", 1), S_OK);
    EXPECT_EQ(pLog->LogW(3, L"%s\n", L"two"), S_OK);
    // Print and PrintW write even at level -1; only Log and LogW are filtered.
    pLog->SetLevel(-1);
    EXPECT_EQ(pLog->PrintW(L"%d\n", 3), S_OK);
    // Of 5000 characters 4094 are kept. The text has no line ending, so the '\n' expected below
    // comes from MessagesIn.
    EXPECT_EQ(pLog->Print("%s", std::string(5000, 'x').c_str()), S_OK);
    EXPECT_EQ(MessagesUnder("log"),
              "a  :  1\r\na  :  two\r\na  :  3\r\na  :  " + std::string(4094, 'x') + '\n');
}

TEST_F(WLogAllocatorTest, AClientScramblesAndReopeningLosesNothing) {
    m_allocator.SetLogDir(L"own");
    // Null leaves the folder as it was; the lines are found under "own".
    m_allocator.SetLogDir(nullptr);
    // FALSE makes the allocator scramble its files, where TRUE leaves them plain.
    m_allocator.Start(FALSE, 0);
    IWLog* pLog = Create(L"a");
    std::string expected;
    // Each round turns the file output on and off again. All five "kept" lines must survive, so a
    // later round may not overwrite an earlier one.
    for (int i = 0; i < 5; ++i) {
        pLog->SetOutput(WLOG_OUTPUT_FILE);
        pLog->Print("kept\n");
        pLog->SetOutput(0);
        pLog->Print("dropped\n");
        expected += "a  :  kept\r\n";
    }
    EXPECT_EQ(MessagesUnder("own", true), expected);
}

TEST_F(WLogAllocatorTest, LevelsFollowTheFileUntilStop) {
    test::WriteFirstLogConfig(LogElement("a", 9) + LogElement("Network", 1));
    {
        // The inner scope ends the capture before ReleaseLogMgr takes away the log manager it was
        // given.
        const test::FrameworkLogCapture lines(Palvane::CreateLogMgr());
        m_allocator.Start(TRUE, 0);
        EXPECT_TRUE(lines.WaitFor("CLogControl::Start success."));
        // No logger "a" exists yet, which is logged, but its level is remembered: the logger
        // created next gets 9 and not the 3 it asks for.
        EXPECT_EQ(lines.Count("can not find target name, name:a."), 1U);
        EXPECT_EQ(lines.Count("name:Network"), 0U);
        IWLog* pLog = Create(L"a");
        EXPECT_EQ(pLog->GetLevel(), 9);
        EXPECT_EQ(Create(L"A")->GetLevel(), 3);

        test::WriteLogConfig(LogElement("a", 4));
        EXPECT_TRUE(test::WaitUntil([&] { return pLog->GetLevel() == 4; }));
        m_allocator.Stop();

        // A watch that starts later and has seen the change shows that there was time to see it.
        test::WriteFirstLogConfig(LogElement("a", 4));
        WLogAllocator witness(nullptr);
        witness.Start(TRUE, 0);
        test::WriteLogConfig(LogElement("a", 5));
        EXPECT_TRUE(test::WaitUntil([&] { return witness.GetConfiguredLevel(L"a") == 5; }));
        EXPECT_EQ(pLog->GetLevel(), 4);
    }
    Palvane::ReleaseLogMgr();
}

TEST_F(WLogAllocatorTest, ARepairedFileAppliesWhatTheBrokenOneHeld) {
    IWLog* pLog = Create(L"a");
    test::WriteLogConfig(LogElement("a", 1));
    CLogControl control(m_allocator);
    ASSERT_TRUE(control.Start(kLogConfigFileName));
    // From here on the file is read only by the explicit OnFileChanged calls, so each step has a
    // definite result.
    control.StopWatching();

    // A broken tail or an element without attributes spoils the whole file, and the level stays 1
    // although a good element comes first. The third text holds the same 5 that was refused in the
    // second, so a refused level must not count as already applied.
    for (const auto& [elements, nLevel] : {std::pair(LogElement("a", 4) + "<Log", 1),
                                           {LogElement("a", 5) + "<Log/>", 1},
                                           {LogElement("a", 5), 5}}) {
        test::WriteLogConfig(elements);
        control.OnFileChanged();
        EXPECT_EQ(pLog->GetLevel(), nLevel) << elements;
    }
}

TEST_F(WLogAllocatorTest, NoControlWithoutAWritableFile) {
    m_allocator.Start(TRUE, 0);
    EXPECT_FALSE(m_allocator.HasLogControl());
    EXPECT_FALSE(std::filesystem::exists(kLogConfigFileName));

    test::WriteLogConfig(LogElement("a", 1));
    // The file asks for level 1, but since it cannot be written it is not used, and the logger
    // keeps its 3.
    std::filesystem::permissions(kLogConfigFileName, std::filesystem::perms::owner_read);
    m_allocator.Start(TRUE, 0);
    EXPECT_EQ(Create(L"a")->GetLevel(), 3);
}

}  // namespace
