/*
 * Runs each measure in child processes of this program, reads the figures they print, and compares
 * them with a target. A row hands Collect a function that takes one sample; Collect repeats it and
 * sorts the results, and the row prints a median or an extreme with its verdict. A server child
 * has to give its first figure before its client starts, since that figure means it is listening.
 * A missed target is only printed, while a child that fails throws and ends the run.
 */
#include "benchmarks/rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "benchmarks/roles.h"
#include "platform/path.h"
#include "platform/testing.h"

namespace {

// Odd, so that the median is a measured value: the third of five.
constexpr size_t kSamples = 5;
constexpr double kKiB = 1024;
constexpr double kMiB = 1024 * kKiB;
constexpr double kMega = 1e6;
constexpr double kPercent = 100;

// This program in one of its roles, until it goes out of scope.
class Child {
public:
    // RunRole reads an amount for every role, so the default 0 is passed along too.
    Child(const char* pszRole, const char* pszSubject, size_t nAmount = 0)
        : m_name(std::string(pszSubject) + " " + pszRole),
          m_process(platform::ModuleFileName(nullptr),
                    {"--role", pszRole, pszSubject, std::to_string(nAmount)}) {}

    // Takes one line, so calls must follow the order of the child's reports. After 60 seconds
    // without one, "no answer" stands in; like any other text that is no number, it leaves pEnd at
    // the start and ends up in the exception, as in "Kestrum echo: no answer".
    double NextFigure() {
        const std::string line =
            m_process.ReadLine(std::chrono::milliseconds(kRoleLimit).count()).value_or("no answer");
        char* pEnd = nullptr;
        const double figure = std::strtod(line.c_str(), &pEnd);
        if (pEnd == line.c_str()) throw std::runtime_error(m_name + ": " + line);
        return figure;
    }

    platform::testing::ProcessUsage Usage() const {
        return platform::testing::UsageOf(m_process.Id());
    }

private:
    const std::string m_name;
    platform::testing::ChildProcess m_process;
};

// Each figure of every sample, in ascending order.
template <typename Sample>
auto Collect(Sample sample) {
    // One row per figure, one column per sample. The sample must return a std::array, whose length
    // is read from its type.
    std::array<std::array<double, kSamples>, std::tuple_size_v<decltype(sample())>> series{};
    for (size_t nSample = 0; nSample < kSamples; ++nSample) {
        const auto figures = sample();
        for (size_t i = 0; i < series.size(); ++i) {
            series[i][nSample] = figures[i];
        }
    }
    // Each series is sorted by itself, so equal positions no longer belong to the same sample.
    // Ratios are therefore taken between medians, not within a sample.
    std::ranges::for_each(series, std::ranges::sort);
    return series;
}

double Median(const std::array<double, kSamples>& sorted) {
    return sorted[kSamples / 2];
}

struct Target {
    enum { kAtMost, kAtLeast } bound;
    double limit;
};

// Ends a line. A figure that is in order does not make up for a broken condition.
void PrintVerdict(double figure, Target target, bool bConditionHolds = true) {
    const bool bAtMost = target.bound == Target::kAtMost;
    // Both bounds include the limit. A figure that is NaN fails either comparison and counts as
    // missed.
    const bool bMet =
        bConditionHolds && (bAtMost ? figure <= target.limit : figure >= target.limit);
    std::printf(", %s %g: %s\n", bAtMost ? "at most" : "at least", target.limit,
                bMet ? "met" : "missed");
}

void PrintFigure(const char* pszMeasure, double figure, Target target) {
    // Only the printed figure is rounded: 64.004 shows as 64, yet misses a limit of at most 64.
    std::printf("%s: %.6g", pszMeasure, std::round(figure * kPercent) / kPercent);
    PrintVerdict(figure, target);
}

// Begins a line, and gives the ratio.
double PrintPair(const char* pszMeasure, const char* pszFirst, double first, const char* pszSecond,
                 double second) {
    // Leaves the line open, so a caller may add to it before PrintVerdict ends it.
    std::printf("%s: %s %.1f, %s %.1f, ratio %.2f", pszMeasure, pszFirst, first, pszSecond, second,
                first / second);
    return first / second;
}

// The library and the yardstick take turns.
template <typename Measure>
double Compare(const char* pszMeasure, const char* pszYardstick, Measure measure) {
    // The braces evaluate from left to right, so each sample measures the library first. A slow
    // drift in the machine's load then touches both series.
    const auto [ours, theirs] = Collect([&] {
        return std::array{measure(kKestrum), measure(pszYardstick)};
    });
    return PrintPair(pszMeasure, kKestrum, Median(ours), pszYardstick, Median(theirs));
}

void RoundTrip() {
    const double ratio = Compare("round trip of 64 bytes, us", kZeroMq, [](const char* pszSubject) {
        // Named, so that the server outlives the client's measurement. It ends with the scope,
        // which frees the port for the next one.
        Child server("echo", pszSubject);
        server.NextFigure();
        return Child("ping", pszSubject, kSmallMessageSize).NextFigure() * kMega;
    });
    PrintVerdict(ratio, {Target::kAtMost, 1.0});
}

// The target is against the first yardstick; the others are there for comparison.
template <size_t N>
void Throughput(const char* pszMeasure, size_t nSize, double bytesPerUnit,
                const std::array<const char*, N>& yardsticks) {
    const auto measure = [&](const char* pszSubject) {
        Child server("sink", pszSubject);
        server.NextFigure();
        // The figure comes from the server, but the client needs a name: a temporary would end
        // here, before the server had measured anything.
        const Child client("flood", pszSubject, nSize);
        return server.NextFigure() / bytesPerUnit;
    };
    const auto series = Collect([&] {
        // The library sits at index 0 and yardstick i at i + 1, in the figures as in the series.
        std::array<double, N + 1> figures{measure(kKestrum)};
        for (size_t i = 0; i < N; ++i) {
            figures[i + 1] = measure(yardsticks[i]);
        }
        return figures;
    });
    const double ours = Median(series[0]);
    PrintVerdict(PrintPair(pszMeasure, kKestrum, ours, yardsticks[0], Median(series[1])),
                 {Target::kAtLeast, 0.8});
    for (size_t i = 1; i < N; ++i) {
        const double theirs = Median(series[i + 1]);
        std::printf("%s: %s %.1f, ratio %.2f (for comparison)\n", pszMeasure, yardsticks[i], theirs,
                    ours / theirs);
    }
}

void SmallMessages() {
    // A reliable session acknowledges every few packets, and bare TCP has nothing to read back.
    Throughput("64-byte messages a second", kSmallMessageSize, kSmallMessageSize,
               std::array{kAckedTcp, kBareTcp, kZeroMq});
}

void LargeMessages() {
    constexpr size_t kLargeMessageSize = 32 * 1024;
    Throughput("32 KiB messages, MiB/s", kLargeMessageSize, kMiB, std::array{kBareTcp, kZeroMq});
}

void Log() {
    constexpr size_t kLines = 300'000;
    double dropped = 0;
    const double ratio = Compare("log lines a second", kSpdlog, [&](const char* pszSubject) {
        Child writer("log", pszSubject, kLines);
        const double lines = writer.NextFigure();
        // Adds up over all samples of both subjects, so a single line lost by either one fails the
        // row, whatever the ratio.
        dropped += kLines - lines;
        return lines / writer.NextFigure();
    });
    std::printf(", %.0f dropped", dropped);
    PrintVerdict(ratio, {Target::kAtLeast, 1.0}, dropped == 0);
}

double CompareCipher(const char* pszMeasure, const char* pszRole) {
    // 89 blocks of 16 bytes, so neither cipher is left with a partial block.
    constexpr size_t kMessageSize = 1424;
    return Compare(pszMeasure, kOpenSsl, [&](const char* pszSubject) {
        return Child(pszRole, pszSubject, kMessageSize).NextFigure() / kMega;
    });
}

void Ciphers() {
    PrintVerdict(CompareCipher("AES-128 on 1424 bytes, MB/s", "aes"), {Target::kAtLeast, 0.5});
    PrintVerdict(CompareCipher("SM4 on 1424 bytes, MB/s", "sm4"), {Target::kAtLeast, 0.9});
}

void ManySessions() {
    constexpr size_t kSessions = 5000;
    const auto [echoed, memory, beside, alone] = Collect([] {
        Child server("echo", kKestrum);
        server.NextFigure();
        // Taken once the server listens, so that its own start is not charged to the sessions.
        const double before = server.Usage().nResidentBytes;
        Child client("crowd", kKestrum, kSessions);
        const double aloneUs = client.NextFigure() * kMega;
        const double count = client.NextFigure();
        const double besideUs = client.NextFigure() * kMega;
        const double growth = server.Usage().nResidentBytes - before;
        // The order matches the names bound above, not the order of the reports. Growth of
        // 320,000,000 bytes gives 62.5 KiB a session.
        return std::array{count, growth / kSessions / kKiB, besideUs, aloneUs};
    });
    // The series ascends, so the front is the worst sample: every session has to echo in all five.
    PrintFigure("5000 sessions, fewest that echoed", echoed.front(), {Target::kAtLeast, kSessions});
    PrintFigure("5000 sessions, KiB of server memory each", Median(memory), {Target::kAtMost, 64});
    PrintVerdict(PrintPair("5000 sessions, round trip of one, us", "beside the others",
                           Median(beside), "alone", Median(alone)),
                 {Target::kAtMost, 1.5});
}

void IdleFramework() {
    const auto [resident, descriptors, load] = Collect([] {
        constexpr Seconds kIdleTime(2);
        Child host("idle", kKestrum);
        // Waits until the framework has started, which keeps the start-up work out of the load.
        host.NextFigure();
        const auto start = Clock::now();
        const auto before = host.Usage();
        std::this_thread::sleep_for(kIdleTime);
        const auto after = host.Usage();
        // Divides by the time that really passed, as a sleep may overrun. 0.02 s of processor time
        // in 2 s gives 0.01, printed as 1 %.
        return std::array{after.nResidentBytes / kMiB, static_cast<double>(after.nDescriptors),
                          Seconds(after.cpuTime - before.cpuTime).count() / SecondsSince(start)};
    });
    PrintFigure("idle framework, MiB resident", Median(resident), {Target::kAtMost, 48});
    PrintFigure("idle framework, descriptors", Median(descriptors), {Target::kAtMost, 64});
    PrintFigure("idle framework, % of a core", Median(load) * kPercent, {Target::kAtMost, 2});
}

// Without names on the command line, the rows run in this order.
constexpr Row kRows[] = {
    {"roundtrip", RoundTrip}, {"small", SmallMessages},   {"large", LargeMessages}, {"log", Log},
    {"ciphers", Ciphers},     {"sessions", ManySessions}, {"idle", IdleFramework},
};

}  // namespace

std::span<const Row> AllRows() {
    return kRows;
}
