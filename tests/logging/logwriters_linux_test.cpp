#include <gtest/gtest.h>

#include "logging/consolelogwriter.h"
#include "platform/linux/testterminal.h"

namespace {

using namespace Palvane;

TEST(LogWritersOnLinux, ATerminalShowsWarningsInYellowAndErrorsInRed) {
    const std::string shown = platform::testing::CaptureErrorTerminal([] {
        WinConsoleLogWriter writer;
        for (int nLevel = LOG_LEVEL_DEBUG; nLevel <= LOG_LEVEL_FATAL; ++nLevel) {
            writer.Write(std::to_string(nLevel).c_str(), 1, nLevel);
        }
    });
    EXPECT_EQ(shown, "12\x1b[1;33m3\x1b[0m\x1b[1;31m4\x1b[0m\x1b[1;31m5\x1b[0m");
}

}  // namespace
