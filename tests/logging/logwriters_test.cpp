#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "baselib/logfile.h"
#include "logging/logwriterfactory.h"
#include "platform/network.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tests/logging/logclock.h"
#include "tests/support/files.h"

namespace {

using namespace Palvane;
using test::FilesUnder;
using test::LogClock;
using test::ReadWholeFile;
using testing::UnorderedElementsAre;
using VIDIZAVO::kLogFileSizeLimit;

class LogWriters : public testing::Test {
protected:
    ~LogWriters() override {
        m_pWriter.reset();
        std::filesystem::remove_all("out");
    }

    void Create(const LogConfig& config = {"out/", "Net"}, uint32_t dwKind = LOG_WRITER_FILE) {
        m_pWriter.reset(CreateLogWriter(&m_factory, dwKind, &config));
    }

    int Write(const std::string& text, int nLevel = LOG_LEVEL_INFO) {
        return m_pWriter->Write(text.c_str(), static_cast<uint32_t>(text.size()), nLevel);
    }

    // Writes numbered lines that fill a file exactly, and returns them.
    std::string WriteFullFile() {
        std::string written;
        while (written.size() < kLogFileSizeLimit) {
            std::string line = std::to_string(++m_nLines);
            line.resize(4096, '.');
            Write(line);
            written += line;
        }
        return written;
    }

    static std::string Path(const std::string& time = "09-05-03",
                            const std::string& folder = "out/2024-05-08") {
        return folder + "/Net-" + platform::HostName().value_or("") + "-" + time + ".log";
    }

    LogClock m_clock;
    WinLogWriterFactory m_factory;
    std::unique_ptr<ILogWriter> m_pWriter;
    int m_nLines = 0;
};

TEST_F(LogWriters, TheFirstLineOpensAFileBesideTheExecutable) {
    std::filesystem::remove_all("log");
    Create({"", "Net"});
    m_pWriter->Flush();
    EXPECT_FALSE(std::filesystem::exists("log"));
    EXPECT_EQ(Write("one\r\n"), 5);
    EXPECT_EQ(ReadWholeFile(Path("09-05-03", "log/2024-05-08")), "one\r\n");
}

TEST_F(LogWriters, ScramblesByTheLowestByteOfTheSetting) {
    // The scramble value itself is stored as a zero, which must not end the line.
    const std::pair<uint32_t, std::string> cases[] = {{1, {"\xC4\0\xA8\xAF", 4}},
                                                      {0x100, "a\xA5\r\n"}};
    for (const auto& [bScramble, stored] : cases) {
        Create({"out/", "Net", LOG_WRITER_FILE, bScramble});
        EXPECT_EQ(Write("a\xA5\r\n"), 4);
        m_pWriter.reset();
        EXPECT_EQ(ReadWholeFile(Path()), stored);
        std::filesystem::remove_all("out");
    }
}

TEST_F(LogWriters, RotationsWithinOneSecondLoseNoLine) {
    Create();
    const std::string first = WriteFullFile();
    EXPECT_THAT(FilesUnder("out"), UnorderedElementsAre(Path()));
    const std::string second = WriteFullFile();
    Write("last\r\n");

    const std::string taken =
        "09-05-03-" + platform::WideToAnsi(platform::StemOf(platform::ModuleFileName(nullptr)));
    EXPECT_TRUE(ReadWholeFile(Path()) == first);
    EXPECT_TRUE(ReadWholeFile(Path(taken)) == second);
    EXPECT_EQ(ReadWholeFile(Path(taken + "-2")), "last\r\n");
}

TEST_F(LogWriters, TheFirstLineAfterMidnightBeginsTheNextDaysFile) {
    Create();
    Write("morning\r\n");
    LogClock::Set(8, 23, 59, 59, 999);
    Write("night\r\n");
    LogClock::Set(9, 0, 0, 0, 0);
    Write("midnight\r\n");
    LogClock::Set(9, 0, 0, 1, 0);
    Write("later\r\n");

    EXPECT_EQ(FilesUnder("out").size(), 2u);
    EXPECT_EQ(ReadWholeFile(Path()), "morning\r\nnight\r\n");
    EXPECT_EQ(ReadWholeFile(Path("00-00-00", "out/2024-05-09")), "midnight\r\nlater\r\n");
}

// Permissions would not stop root, so a file stands where the folder should.
TEST_F(LogWriters, AFolderThatCannotBeWrittenCostsOnlyItsLines) {
    test::WriteWholeFile("out", "in the way");
    Create();
    EXPECT_EQ(Write("lost\r\n"), -1);
    m_pWriter->Flush();
    EXPECT_EQ(ReadWholeFile("out"), "in the way");

    std::filesystem::remove("out");
    Write("kept\r\n");
    EXPECT_EQ(ReadWholeFile(Path()), "kept\r\n");

    // The same when it is the rotation by size that fails.
    const LogPlatformApi* pClock = GetLogPlatform();
    LogPlatformApi blocked = *pClock;
    blocked.GetModuleDir = [] { return std::wstring(L"out/missing/"); };
    Create({"", "Net"});
    WriteFullFile();
    SetLogPlatform(&blocked);
    EXPECT_EQ(Write("lost\r\n"), -1);
    SetLogPlatform(pClock);
    EXPECT_EQ(Write("kept\r\n"), 6);
}

TEST_F(LogWriters, RedirectedConsoleLinesHaveNoColour) {
    Create({}, LOG_WRITER_CONSOLE);
    testing::internal::CaptureStderr();
    Write("info,");
    Write("warning,", LOG_LEVEL_WARNING);
    Write("error", LOG_LEVEL_ERROR);
    Create({}, LOG_WRITER_DEBUGGER);
    Write("for a debugger only");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "info,warning,error");
}

TEST(LogWriterFactory, TheFirstIsCurrentUntilItEnds) {
    {
        WinLogWriterFactory first;
        {
            const LogWriterFactory second;
            EXPECT_EQ(GetLogWriterFactory(), &first);
        }
        EXPECT_EQ(GetLogWriterFactory(), &first);
        const LogConfig config;
        EXPECT_EQ(CreateLogWriter(&first, LOG_WRITER_FILE | LOG_WRITER_CONSOLE, &config), nullptr);
    }
    EXPECT_EQ(GetLogWriterFactory(), nullptr);
}

}  // namespace
