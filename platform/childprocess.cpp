#include <thread>
#include <utility>

#include "platform/testing.h"

namespace platform::testing {
namespace {

// Windows cannot wait for an anonymous pipe, so both systems look again and again.
template <typename Condition>
void PollUntil(uint32_t dwLimitMs, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwLimitMs);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

std::optional<std::string> ChildProcess::ReadLine(uint32_t dwLimitMs) {
    if (!*this) return std::nullopt;
    const auto hasLine = [this] { return m_output.find('\n') != std::string::npos; };
    bool bEnded = false;
    PollUntil(dwLimitMs, [&] {
        bEnded = !hasLine() && !TakeOutput();
        return bEnded || hasLine();
    });
    if (bEnded && !m_output.empty()) return std::exchange(m_output, {});
    if (!hasLine()) return std::nullopt;

    std::string line = m_output.substr(0, m_output.find('\n'));
    m_output.erase(0, line.size() + 1);
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

std::optional<int> ChildProcess::Wait(uint32_t dwLimitMs) {
    if (!*this) return std::nullopt;
    PollUntil(dwLimitMs, [this] {
        // A child cannot end while it waits for room in the pipe.
        TakeOutput();
        return ExitCode().has_value();
    });
    return ExitCode();
}

}  // namespace platform::testing
