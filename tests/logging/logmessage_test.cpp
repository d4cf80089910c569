#include "logging/logmessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iomanip>

#include "logging/logjson.h"
#include "logging/logmgr.h"
#include "platform/kernel.h"
#include "tests/logging/logclock.h"
#include "tests/support/files.h"

namespace {

using namespace Palvane;

class LogMessageTest : public testing::Test {
protected:
    using Fill = std::function<void(ScopedLogMessage&, ILogMessage&)>;

    ~LogMessageTest() override {
        m_clock.reset();
        ReleaseLogMgr();
    }

    // What one statement leaves in a file of its own.
    std::string Written(const Fill& fill, int nLevel = LOG_LEVEL_INFO,
                        const char* pszFile = "net/udpsock.cpp") {
        const int nId = m_pMgr->CreateLogger(&m_config, LOG_LEVEL_DEBUG);
        {
            ILogMessage* pMessage = m_pMgr->CreateLogMessage(nId, nLevel, pszFile, 118);
            ScopedLogMessage scoped(pMessage);
            fill(scoped, *pMessage);
        }
        m_pMgr->DestroyLogger(nId);
        std::string bytes;
        for (const std::string& file : test::FilesUnder("lines")) {
            bytes += test::ReadWholeFile(file);
        }
        std::filesystem::remove_all("lines");
        return bytes;
    }

    template <typename Char>
    static Fill Text(const std::basic_string<Char>& text) {
        static constexpr Char kFormat[] = {'%', 's', 0};
        return [text](auto& scoped, auto&) { scoped.Format(kFormat, text.c_str()); };
    }

    ILogMgr* m_pMgr = CreateLogMgr();
    std::optional<test::LogClock> m_clock{std::in_place};
    const LogConfig m_config = {"lines/", "Net"};
    const std::string m_thread = std::to_string(GetCurrentThreadId());
    const std::string m_header = " 09:05:03.007 I " + m_thread + " udpsock.cpp 118] ";
};

using namespace std::string_literals;

TEST_F(LogMessageTest, LaysOutTheLineByteForByte) {
    const struct {
        int nLevel;
        std::string letter;
        const char* pszFile;
    } cases[] = {{1, "D", "a.cpp"},      {2, "I", "/src/a.cpp"}, {3, "W", "C:\\src\\a.cpp"},
                 {4, "E", "x/y\\a.cpp"}, {5, "F", "x\\y/a.cpp"}, {6, "?", "a.cpp"}};
    for (const auto& [nLevel, letter, pszFile] : cases) {
        EXPECT_EQ(Written(Text("abc"s), nLevel, pszFile),
                  " 09:05:03.007 " + letter + " " + m_thread + " a.cpp 118] abc\r\n");
    }

    EXPECT_EQ(Written(Text(""s)), m_header + "\r\n");
    EXPECT_EQ(Written(Text("abc\n"s)), m_header + "abc\r\n");
    EXPECT_EQ(Written(Text("abc\n\n"s)), m_header + "abc\n\r\n");
    EXPECT_EQ(Written(Text(L"\u00E9\u4E2D\U0001F600"s)),
              m_header + "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n");

    m_pMgr->SetLogPrefix("node7");
    test::LogClock::Set(8, 23, 59, 58, 990);
    EXPECT_EQ(Written(Text("abc"s)),
              "node7 23:59:58.990 I " + m_thread + " udpsock.cpp 118] abc\r\n");
}

TEST_F(LogMessageTest, KeepsFormatsInsertionsAndObjectsInOrder) {
    const auto fill = [](ScopedLogMessage& scoped, ILogMessage& message) {
        scoped.Printf("%d,", 1);
        *message.GetStream() << std::setw(3) << 2 << ',';
        scoped.PrintfW(L"%d,", 3);
        LogJson json;
        json.GetWriter().Int(4);
        message.Append(json);
        *message.GetStream() << std::endl;
    };
    EXPECT_EQ(Written(fill), m_header + "1,002,3,4\r\n");
}

TEST_F(LogMessageTest, CutsWhatDoesNotFitAndStillEndsTheLine) {
    const std::string tooLong(5000, 'x');
    const auto cutAt = [&](size_t nSize) { return (m_header + tooLong).substr(0, nSize) + "\r\n"; };
    EXPECT_EQ(Written(Text(tooLong)), cutAt(4092));
    EXPECT_EQ(Written(Text(std::wstring(5000, L'x'))), cutAt(4092));
    EXPECT_EQ(Written(Text(std::wstring(2047, L'\u00E9'))).size(), 4095u);
    EXPECT_EQ(Written(Text(std::wstring(2047, L'\u00E9') + L'x')), m_header + "\r\n");

    const auto overfill = [&](ScopedLogMessage& scoped, ILogMessage& message) {
        scoped.Printf("xxxxx");
        scoped.Printf("%s", tooLong.c_str());
        scoped.Printf("more");
        EXPECT_TRUE((*message.GetStream() << tooLong << 1 << std::endl).good());
    };
    EXPECT_EQ(Written(overfill), cutAt(4093));
    EXPECT_EQ(Written(Text("abc"s), LOG_LEVEL_INFO, tooLong.c_str()).size(), 4095u);
}

TEST(LogPlatform, TellsTheSystemTime) {
    const auto nowMs = [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<double>(now / std::chrono::milliseconds(1));
    };
    // Enough to show a wrong origin, unit or zone.
    constexpr double kToleranceMs = 600'000;
    EXPECT_NEAR(static_cast<double>(kSystemLogPlatform.GetTimeMs()), nowMs(), kToleranceMs);
    uint64_t nSeconds = 0;
    uint32_t dwMicroseconds = 0;
    EXPECT_EQ(GetTimeOfDay(&nSeconds, &dwMicroseconds), 0);
    EXPECT_NEAR(static_cast<double>(nSeconds * 1000), nowMs(), kToleranceMs);
    EXPECT_LT(dwMicroseconds, 1'000'000u);
}

}  // namespace
