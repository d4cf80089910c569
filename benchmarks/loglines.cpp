/*
 * Writes the same lines through the library's logger or through spdlog's asynchronous one, then
 * reports how many reached the files and how many seconds that took. Each side times its own loop,
 * including the wait for its last line. The counting comes afterwards, from the files themselves,
 * so lines lost on the way show up as a lower count.
 */
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>

#include "benchmarks/links.h"
#include "benchmarks/roles.h"
#include "examples/echo/host.h"

namespace {

constexpr char kFolder[] = "lines/";
// Passed as an argument of each line, so CountLines counts only lines whose message was formatted,
// and no others a logger might add.
constexpr char kWord[] = "delivered";

// A full queue drops lines where spdlog's blocks. So the producer is held back by the library's own
// means: it waits for an ERROR line, which comes as often as spdlog's queue has places.
constexpr size_t kLinesPerWait = spdlog::details::default_async_q_size;

double SecondsWithKestrum(size_t nLines) {
    Host host;
    host.Start(/*bServer=*/true);
    const auto pCenter = host.Query<ILogCenter>(IID_ILogCenter);
    const int nId = pCenter->RegisterLoggerEx(kFolder, "bench", Palvane::LOG_WRITER_FILE,
                                              Palvane::LOG_LEVEL_INFO, nullptr);
    Require(nId != 0, "cannot register a logger");
    Palvane::ILogMgr* pManager = pCenter->GetLogManager();

    const auto start = Clock::now();
    for (size_t nLeft = nLines; nLeft-- > 0;) {
        // Counts down to 0, so the last line is always one that waits, and the clock stops only
        // after it.
        const bool bWait = nLeft % kLinesPerWait == 0;
        KESTRUM_LOG(pManager, nId, bWait ? Palvane::LOG_LEVEL_ERROR : Palvane::LOG_LEVEL_INFO,
                    "message %d of the session was %s", static_cast<int>(nLeft), kWord);
    }
    return SecondsSince(start);
}

double SecondsWithSpdlog(size_t nLines) {
    auto pLogger =
        spdlog::basic_logger_mt<spdlog::async_factory>("bench", std::string(kFolder) + "bench.log");
    // The fields of the library's lines.
    pLogger->set_pattern(" %T.%e %L %t %s %#] %v");
    pLogger->flush_on(spdlog::level::info);

    const auto start = Clock::now();
    for (size_t nLeft = nLines; nLeft-- > 0;) {
        SPDLOG_LOGGER_INFO(pLogger, "message {} of the session was {}", nLeft, kWord);
    }
    // Joins the worker thread once it has worked off the queue. Without this the time would cover
    // only the queueing.
    spdlog::shutdown();
    return SecondsSince(start);
}

size_t CountLines() {
    size_t nLines = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFolder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            if (line.find(kWord) != std::string::npos) ++nLines;
        }
    }
    return nLines;
}

}  // namespace

void LogLines(const Task& task) {
    // Lines left by an earlier run would be counted as well. A folder that does not exist is no
    // error.
    std::filesystem::remove_all(kFolder);
    const double seconds =
        (task.subject == kSpdlog ? SecondsWithSpdlog : SecondsWithKestrum)(task.nAmount);
    // The parent's Log reads the count first and the seconds second.
    Report(static_cast<double>(CountLines()));
    Report(seconds);
}
