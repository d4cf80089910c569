#pragma once

#include <gmock/gmock.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "tests/support/framework.h"
#include "tests/support/paths.h"

namespace test {

inline constexpr uint16_t kEchoPort = 7000;

struct Outcome {
    std::optional<int> exitCode;
    std::string output;
    std::string lastLine;
};

// kestrum-echo, run from a copy in the test's folder, where its logs then are.
class EchoProcess : public platform::testing::ChildProcess {
public:
    // The arguments are separated by spaces.
    explicit EchoProcess(const std::string& arguments) : ChildProcess(Copy(), Split(arguments)) {}

    // Waits for the end.
    Outcome Finish() {
        Outcome outcome;
        while (const auto line = ReadLine(kRunLimitMs)) {
            outcome.output += *line + '\n';
            outcome.lastLine = *line;
        }
        outcome.exitCode = Wait(kPatienceMs);
        return outcome;
    }

private:
    static constexpr uint32_t kRunLimitMs = 3 * kPatienceMs;

    static std::filesystem::path Copy() {
        for (const auto& file : {BinDir() / KESTRUM_ECHO_NAME, FrameworkLibraryPath()}) {
            if (!std::filesystem::exists(file.filename())) copy_file(file, file.filename());
        }
        return std::filesystem::absolute(KESTRUM_ECHO_NAME);
    }

    static std::vector<std::string> Split(const std::string& text) {
        std::istringstream words(text);
        return {std::istream_iterator<std::string>(words), {}};
    }
};

// Listening once it is constructed.
class EchoServer : public EchoProcess {
public:
    explicit EchoServer(const std::string& options = "", uint16_t wPort = kEchoPort)
        : EchoProcess("serve --port " + std::to_string(wPort) + " " + options) {
        EXPECT_THAT(ReadLine(kPatienceMs).value_or(""), ::testing::StartsWith("listening"));
    }

    // Where it can be asked to stop, its exit code also shows what a sanitizer has found.
    ~EchoServer() {
        if (Wait(0) || Send(Signal::kTerminate)) {
            const Outcome outcome = Finish();
            EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        }
    }
};

inline void ExpectAllEchoed(const Outcome& outcome, int nCount, int nReconnects = 0) {
    const std::string count = std::to_string(nCount);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.lastLine, "sent " + count + " received " + count +
                                    " lost 0 duplicated 0 reordered 0 reconnects " +
                                    std::to_string(nReconnects));
}

inline void ExpectFailure(const Outcome& outcome, int nExitCode, const std::string& complaint) {
    EXPECT_EQ(outcome.exitCode, nExitCode);
    EXPECT_THAT(outcome.output, ::testing::HasSubstr(complaint));
}

}  // namespace test
