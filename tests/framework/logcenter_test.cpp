/*
 * Drives a log center through its configuration file: a registration takes the level named there,
 * and a rewritten file moves loggers that are already registered. Tests that must choose the
 * moment stop the watching and call OnFileUpdate themselves. The callback has no context argument,
 * so it leaves its last id and level in two globals, which carry over from one test to the next.
 */
#include "framework/logcenter.h"

#include <gtest/gtest.h>

#include "baselib/logfile.h"
#include "tests/framework/frameworklogcapture.h"
#include "tests/framework/logconfighelpers.h"

namespace {

using test::LogElement;

std::atomic<int> g_nCallbackId = 0;
std::atomic<int> g_nCallbackLevel = 0;

void OnLevel(int nLoggerId, int nLevel) {
    g_nCallbackId = nLoggerId;
    g_nCallbackLevel = nLevel;
}

class LogCenterTest : public testing::Test {
protected:
    // Some tests have called Uninit themselves by now, so a second call must do no harm.
    void TearDown() override { m_center.Uninit(); }

    void Init(const std::string& elements) {
        test::WriteFirstLogConfig(elements);
        m_center.Init(kLogConfigFileName, "logs", TRUE, 0);
    }

    int Register(const std::string& name) {
        return m_center.RegisterLogger(name.c_str(), 0, Palvane::LOG_LEVEL_ERROR, OnLevel);
    }

    int LevelOf(int nId) { return m_center.GetLogManager()->GetLogLevel(nId); }

    LogCenter m_center{nullptr};
};

TEST_F(LogCenterTest, RegistrationTakesTheLevelOfTheFile) {
    const std::string longName(63, 'n');
    Init(LogElement("Network", 3) + LogElement("network", 5) + LogElement("vorer", 1) +
         LogElement("odd", 9) + LogElement(longName, 5));
    const test::FrameworkLogCapture lines(m_center.GetLogManager());

    const int nId = Register("VORer");
    EXPECT_EQ(LevelOf(nId), 1);
    EXPECT_EQ(g_nCallbackId, nId);
    EXPECT_EQ(g_nCallbackLevel, 1);
    EXPECT_TRUE(lines.WaitFor("LogLevel changed 4 to 1 for vorer"));

    EXPECT_EQ(LevelOf(Register("Network")), 3);
    // The 9 in the file comes out as 2, whereas a name the file lacks keeps the 4 it was
    // registered with.
    EXPECT_EQ(LevelOf(Register("odd")), 2);
    // Only the first 63 characters of a name count, so the longer one finds the entry of 63
    // letters.
    EXPECT_EQ(LevelOf(Register(longName + "cut")), 5);
    EXPECT_EQ(LevelOf(Register("absent")), 4);
}

TEST_F(LogCenterTest, OnlyAWholeFileIsAppliedAtOnce) {
    Init(LogElement("a", 1) + LogElement("b", 3));
    m_center.StopWatching();
    const int nA = Register("a");

    test::WriteLogConfig("<Log");
    m_center.OnFileUpdate(nullptr);
    // The file just read is broken, so b still gets its 3 from the last good one.
    const int nB = Register("b");
    EXPECT_EQ(LevelOf(nB), 3);

    // The element without a name spoils the file halfway. At the update a keeps its 1; the next
    // registration brings the 5 that stands before the flaw into force, but b, behind it, stays at
    // 3.
    test::WriteLogConfig(LogElement("a", 5) + "<Log/>" + LogElement("b", 5));
    m_center.OnFileUpdate(nullptr);
    EXPECT_EQ(LevelOf(nA), 1);
    Register("c");
    EXPECT_EQ(LevelOf(nA), 5);
    EXPECT_EQ(LevelOf(nB), 3);

    m_center.UnregisterLogger(nA);
    test::WriteLogConfig(LogElement("a", 2));
    m_center.OnFileUpdate(nullptr);
    // The 5 is left from the change before: once unregistered, a gets no call for the 2.
    EXPECT_EQ(g_nCallbackLevel, 5);
}

TEST_F(LogCenterTest, ANameRegisteredAgainStillFollowsTheFile) {
    Init("");
    m_center.StopWatching();
    const int nId = Register("a");
    // The second registration gets the same id, and neither its level nor its null callback
    // replaces anything.
    ASSERT_EQ(m_center.RegisterLogger("a", 0, Palvane::LOG_LEVEL_DEBUG, nullptr), nId);
    EXPECT_EQ(LevelOf(nId), Palvane::LOG_LEVEL_ERROR);

    test::WriteLogConfig(LogElement("a", Palvane::LOG_LEVEL_DEBUG));
    m_center.OnFileUpdate(nullptr);
    EXPECT_EQ(LevelOf(nId), Palvane::LOG_LEVEL_DEBUG);

    // Cleared, so that the value can only come from the next registration, which reports the level
    // in force and not the one it asks for.
    g_nCallbackLevel = 0;
    Register("a");
    EXPECT_EQ(g_nCallbackLevel, Palvane::LOG_LEVEL_DEBUG);
}

TEST_F(LogCenterTest, FollowsAFileThatAppearsLater) {
    m_center.Init(kLogConfigFileName, nullptr, TRUE, 0);
    const int nId = Register("a");
    test::WriteLogConfig(LogElement("a", 1));
    EXPECT_TRUE(test::WaitUntil([&] { return LevelOf(nId) == 1; }));
}

TEST_F(LogCenterTest, OnlyAClientsFilesAreScrambled) {
    for (const auto& [bServer, pszFolder] : {std::pair(TRUE, "server"), {FALSE, "client/"}}) {
        m_center.Init(kLogConfigFileName, pszFolder, bServer, 0);
        const int nId = m_center.RegisterLogger("a", Palvane::LOG_WRITER_FILE, 1, nullptr);
        KESTRUM_LOG(m_center.GetLogManager(), nId, Palvane::LOG_LEVEL_INFO, "hello");
        // The log is closed before its file is read.
        m_center.Uninit();

        const auto files = test::FilesUnder(pszFolder);
        ASSERT_EQ(files.size(), 1U);
        std::string text = test::ReadWholeFile(*files.begin());
        // Scrambling a client's text a second time has to bring it back.
        if (!bServer) VIDIZAVO::ScrambleLog(text);
        EXPECT_NE(text.find("hello"), std::string::npos) << pszFolder;
    }
}

TEST_F(LogCenterTest, ServesOnlyBetweenInitAndUninit) {
    test::LogCapture writer;
    m_center.Init(nullptr, nullptr, TRUE, 0);
    const int nId = Register("a");
    EXPECT_EQ(m_center.RegisterLogger(nullptr, 0, 1, nullptr), 0);
    EXPECT_EQ(m_center.AddLogWriter("a", nullptr), E_FAIL);
    EXPECT_EQ(m_center.AddLogWriter("a", &writer), S_OK);
    KESTRUM_LOG(m_center.GetLogManager(), nId, Palvane::LOG_LEVEL_ERROR, "hello");
    EXPECT_EQ(writer.Count("hello"), 1U);
    EXPECT_EQ(m_center.RemoveLogWriter("a", &writer), S_OK);

    // From here on registrations return 0 and writers are refused, but unregistering and setting
    // the days still answer S_OK.
    m_center.Uninit();
    EXPECT_EQ(m_center.GetLogManager(), nullptr);
    EXPECT_EQ(Register("a"), 0);
    EXPECT_EQ(m_center.AddLogWriter("a", &writer), E_FAIL);
    EXPECT_EQ(m_center.RemoveLogWriter("a", &writer), E_FAIL);
    EXPECT_EQ(m_center.UnregisterLogger(nId), S_OK);
    EXPECT_EQ(m_center.SetLogKeepDays(1), S_OK);
}

}  // namespace
