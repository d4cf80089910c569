#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/format.h"
#include "tests/logging/logmgrfixture.h"
#include "tests/support/files.h"

namespace {

using namespace Palvane;
using test::LogCapture;
using test::LogMgrTest;
using test::WaitUntil;
using testing::ElementsAre;
using testing::StartsWith;

TEST_F(LogMgrTest, KeepsOneLoggerAndLevelForEachName) {
    EXPECT_EQ(CreateLogMgr(), m_pMgr);
    EXPECT_EQ(m_pMgr->CreateLogger(nullptr, LOG_LEVEL_INFO), 0);
    const int nFirst = Create("first");
    const int nSecond = Create("second");
    m_pMgr->SetLogLevel(nFirst, LOG_LEVEL_DEBUG);
    EXPECT_EQ(Create("first"), nFirst);
    EXPECT_EQ(m_pMgr->GetLogLevel(nFirst), LOG_LEVEL_DEBUG);
    EXPECT_EQ(m_pMgr->GetLogLevel(nSecond), LOG_LEVEL_INFO);

    m_pMgr->DestroyLogger(nSecond);
    for (const int nUnknown : {0, nSecond}) {
        m_pMgr->DestroyLogger(nUnknown);
        m_pMgr->SetLogLevel(nUnknown, LOG_LEVEL_DEBUG);
        Write(nUnknown, "dropped", LOG_LEVEL_FATAL);
        EXPECT_EQ(m_pMgr->GetLogLevel(nUnknown), LOG_LEVEL_FATAL);
        EXPECT_FALSE(m_pMgr->AddLogWriter(nUnknown, &m_capture));
        EXPECT_FALSE(m_pMgr->RemoveLogWriter(nUnknown, &m_capture));
    }

    m_pMgr->SetAllLogLevel(LOG_LEVEL_ERROR);
    EXPECT_EQ(m_pMgr->GetLogLevel(nFirst), LOG_LEVEL_ERROR);
    EXPECT_EQ(m_pMgr->GetLogLevel(Create("later")), LOG_LEVEL_ERROR);

    m_pMgr->AddLogWriter(nFirst, &m_capture);
    m_pMgr->SetLogPrefix(std::string(600, 'p').c_str());
    m_pMgr->SetLogPrefix(nullptr);
    KESTRUM_LOG(m_pMgr, nFirst, LOG_LEVEL_WARNING, "filtered");
    KESTRUM_LOG(m_pMgr, nFirst, LOG_LEVEL_ERROR, "written");
    EXPECT_THAT(m_capture.Lines(), ElementsAre(StartsWith(std::string(511, 'p') + ' ')));
}

TEST_F(LogMgrTest, AFullRegistryStillGivesTheIdsOfItsNames) {
    LogMgr limited(2);
    const LogConfig first = test::MakeConfig("first");
    const LogConfig second = test::MakeConfig("second");
    const LogConfig third = test::MakeConfig("third");
    const int nFirst = limited.CreateLogger(&first, LOG_LEVEL_INFO);
    const int nSecond = limited.CreateLogger(&second, LOG_LEVEL_INFO);
    EXPECT_NE(nFirst, 0);
    EXPECT_NE(nSecond, 0);
    EXPECT_EQ(limited.CreateLogger(&third, LOG_LEVEL_INFO), 0);
    EXPECT_EQ(limited.CreateLogger(&first, LOG_LEVEL_INFO), nFirst);
    EXPECT_EQ(limited.CreateLogger(&second, LOG_LEVEL_INFO), nSecond);
}

TEST_F(LogMgrTest, WritersBelongToTheName) {
    LogCapture removed;
    EXPECT_FALSE(m_pMgr->AddLogWriter("net", nullptr));
    EXPECT_FALSE(m_pMgr->AddLogWriter(nullptr, &removed));
    EXPECT_TRUE(m_pMgr->AddLogWriter("net", &m_capture));
    int nId = Create("net");
    EXPECT_TRUE(m_pMgr->AddLogWriter(nId, &removed));
    EXPECT_TRUE(m_pMgr->AddLogWriter("net", &removed));
    Write(nId, "both");
    m_pMgr->FlushAllLoggers();
    EXPECT_GE(removed.Flushes(), 1);

    EXPECT_TRUE(m_pMgr->RemoveLogWriter(nId, &removed));
    Write(nId, "before");
    m_pMgr->DestroyLogger(nId);
    nId = Create("net");
    Write(nId, "after");
    ReleaseLogMgr();
    EXPECT_THAT(removed.Lines(), ElementsAre("both"));
    EXPECT_THAT(m_capture.Lines(), ElementsAre("both", "before", "after"));
}

TEST_F(LogMgrTest, LinesFromManyThreadsAreWholeAndInOrder) {
    constexpr int kThreads = 8;
    constexpr int kLines = Logger::kQueueCapacity / kThreads;
    const auto textOf = [](int nThread, int nLine) {
        return std::to_string(nThread) + ' ' + std::string(nLine % 200, 'a' + nThread) +
               std::to_string(nLine);
    };
    const int nId = Create("busy", LOG_WRITER_FILE, "busy/");
    std::vector<std::jthread> threads;
    for (int nThread = 0; nThread < kThreads; ++nThread) {
        threads.emplace_back([&, nThread] {
            for (int i = 0; i < kLines; ++i) {
                const int nLevel = i % 500 == 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO;
                KESTRUM_LOG(m_pMgr, nId, nLevel, "%s", textOf(nThread, i).c_str());
            }
        });
    }
    threads.clear();
    m_pMgr->DestroyLogger(nId);

    std::vector<int> counts(kThreads);
    std::istringstream file(test::ReadFilesUnder("busy"));
    for (std::string line; std::getline(file, line);) {
        const std::string text = line.substr(line.find("] ") + 2);
        const int nThread = std::stoi(text);
        ASSERT_EQ(text, textOf(nThread, counts.at(nThread)++) + '\r');
    }
    EXPECT_THAT(counts, testing::Each(kLines));
}

TEST_F(LogMgrTest, AnErrorLineIsInTheFileWhenTheCallReturns) {
    const int nId = Create("sync", LOG_WRITER_FILE, "sync/");
    std::string expected;
    for (const int nLevel : {LOG_LEVEL_ERROR, LOG_LEVEL_FATAL}) {
        for (int i = 0; i < 2000; ++i) {
            Write(nId, ".");
        }
        Write(nId, "!", nLevel);
        expected += std::string(2000, '.') + '!';
        EXPECT_TRUE(test::ReadFilesUnder("sync") == expected);
    }
}

TEST_F(LogMgrTest, AFullQueueDropsLinesWithoutWaiting) {
    const int nId = Create("full");
    m_pMgr->AddLogWriter(nId, &m_gate);
    Write(nId, std::string(5000, 'x'));
    ASSERT_TRUE(m_gate.WaitUntilReached());
    for (uint32_t i = 0; i < Logger::kQueueCapacity; ++i) {
        Write(nId, "kept");
    }
    Write(nId, "lost");
    Write(nId, "lost", LOG_LEVEL_ERROR);
    m_gate.Open();
    m_pMgr->DestroyLogger(nId);
    EXPECT_EQ(m_gate.Lines().at(0), std::string(4095, 'x'));
    EXPECT_EQ(m_gate.Count("kept"), 10000u);
    EXPECT_EQ(m_gate.Count("lost"), 0u);
}

TEST_F(LogMgrTest, AStuckWriterHoldsUpNoOtherLogger) {
    const int nStuck = Create("stuck");
    const int nOther = Create("other");
    m_pMgr->AddLogWriter(nStuck, &m_gate);
    m_pMgr->AddLogWriter(nOther, &m_capture);
    std::jthread waiter([&] { Write(nStuck, "slow", LOG_LEVEL_ERROR); });
    ASSERT_TRUE(m_gate.WaitUntilReached());
    EXPECT_NE(Create("new"), 0);

    std::jthread flusher([&] { m_pMgr->FlushAllLoggers(); });
    std::jthread adder([&] { m_pMgr->AddLogWriter("stuck", &m_capture); });
    for (int i = 0; i < 100; ++i) {
        m_pMgr->SetLogLevel(nOther, LOG_LEVEL_DEBUG);
        KESTRUM_LOG(m_pMgr, nOther, LOG_LEVEL_ERROR, "quick");
    }
    std::jthread destroyer([&] { m_pMgr->DestroyLogger(nStuck); });
    EXPECT_TRUE(WaitUntil([&] { return m_pMgr->GetLogLevel(nStuck) == LOG_LEVEL_FATAL; }));
    EXPECT_EQ(m_capture.Count("quick"), 100u);
    EXPECT_EQ(m_gate.Count("slow"), 0u);
    m_gate.Open();
}

TEST_F(LogMgrTest, ARemovedWriterGetsNothingFromALoggerThatIsEnding) {
    const int nId = Create("ending");
    m_pMgr->AddLogWriter(nId, &m_gate);
    m_pMgr->AddLogWriter(nId, &m_capture);
    for (int i = 0; i < 1000; ++i) {
        Write(nId, "line");
    }
    std::jthread destroyer([&] { m_pMgr->DestroyLogger(nId); });
    ASSERT_TRUE(WaitUntil([&] { return m_pMgr->GetLogLevel(nId) == LOG_LEVEL_FATAL; }));
    m_gate.Open();
    m_pMgr->RemoveLogWriter("ending", &m_capture);
    const size_t nAtRemoval = m_capture.Count("line");
    destroyer.join();
    EXPECT_EQ(m_capture.Count("line"), nAtRemoval);
    EXPECT_EQ(m_gate.Count("line"), 1000u);
}

// With room for one logger, each new one gets the record that was given back last.
TEST_F(LogMgrTest, AReusedRecordInheritsNeitherWritersNorLines) {
    constexpr size_t kRounds = 50;
    const LogConfig oldConfig = test::MakeConfig("old");
    const LogConfig newConfig = test::MakeConfig("new");
    LogCapture oldCapture;
    LogMgr manager(1);
    manager.AddLogWriter("old", &oldCapture);
    manager.AddLogWriter("new", &m_capture);

    for (size_t nRound = 0; nRound < kRounds; ++nRound) {
        const int nOldId = manager.CreateLogger(&oldConfig, LOG_LEVEL_INFO);
        EXPECT_EQ(manager.CreateLogger(&newConfig, LOG_LEVEL_INFO), 0);
        std::vector<std::jthread> threads;
        for (const int nLevel : {LOG_LEVEL_INFO, LOG_LEVEL_ERROR}) {
            threads.emplace_back([&, nLevel] {
                for (int i = 0; i < 200; ++i) {
                    manager.WriteLog(nOldId, "old", 3, nLevel);
                }
            });
        }
        manager.WriteLog(nOldId, "old", 3, LOG_LEVEL_ERROR);
        manager.DestroyLogger(nOldId);
        const int nNewId = manager.CreateLogger(&newConfig, LOG_LEVEL_INFO);
        manager.WriteLog(nNewId, "new", 3, LOG_LEVEL_INFO);
        threads.clear();
        manager.DestroyLogger(nNewId);
    }
    EXPECT_EQ(oldCapture.Count("new"), 0u);
    EXPECT_EQ(m_capture.Count("old"), 0u);
    EXPECT_EQ(m_capture.Count("new"), kRounds);
}

TEST_F(LogMgrTest, ALoggerFollowsItsConfigurationAndForgetsItWhenStopped) {
    LogConfig config = test::MakeConfig("", LOG_WRITER_DEBUGGER, "mask/");
    std::ranges::fill(config.szName, 'n');
    Logger logger;
    ASSERT_TRUE(logger.Start(m_pMgr, 7, &config));
    EXPECT_EQ(logger.GetName(), std::string(63, 'n'));
    EXPECT_TRUE(logger.AddWriter(&m_capture));
    EXPECT_FALSE(logger.AddWriter(&m_capture));
    for (const uint32_t dwMask : {0, 1, 1, 0}) {
        config.dwWriterMask = dwMask;
        logger.SetConfig(&config);
        logger.Write(dwMask ? "f" : "-", 1, LOG_LEVEL_ERROR);
    }
    EXPECT_EQ(test::ReadFilesUnder("mask"), "ff");

    logger.Stop();
    logger.Write("stopped", 7, LOG_LEVEL_ERROR);
    EXPECT_EQ(logger.GetName(), "");
    EXPECT_EQ(logger.GetId(), 0);
    ASSERT_TRUE(logger.Start(m_pMgr, 8, &config));
    logger.Write("again", 5, LOG_LEVEL_ERROR);
    EXPECT_THAT(m_capture.Lines(), ElementsAre("-", "f", "f", "-"));
}

TEST_F(LogMgrTest, ExpiredFoldersGoWithoutWaitingAnHour) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string today = platform::Format("%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    const std::string kept[] = {"a/" + today + "/x.log", "a/9999-01-01/x.log",
                                "a/2001-02-30/x.log",    "a/2001-5/x.log",
                                "a/logs/2001-01-01/x",   "a/2001-01-02"};
    for (const std::string& path : kept) {
        test::WriteWholeFile(path);
    }
    test::WriteWholeFile("a/2001-01-01/sub/x.log");
    test::WriteWholeFile("b/2001-01-01/x.log");

    Create("first", 0, "a");
    m_pMgr->SetLogKeepDays(7);
    EXPECT_TRUE(WaitUntil([] { return !std::filesystem::exists("a/2001-01-01"); }));
    Create("second", 0, "b/");
    EXPECT_TRUE(WaitUntil([] { return !std::filesystem::exists("b/2001-01-01"); }));
    ReleaseLogMgr();
    EXPECT_THAT(test::FilesUnder("a"), testing::UnorderedElementsAreArray(kept));
}

}  // namespace
