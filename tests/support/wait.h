#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace test {

// How long a test waits for something that must happen. Only a failing test waits it out.
inline constexpr uint32_t kPatienceMs = 20000;

// Waits until the condition holds; false when it still does not after the limit. The limit is
// real time, whatever the test clock says.
template <typename Condition>
bool WaitUntil(Condition&& condition, uint32_t dwLimitMs = kPatienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwLimitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test
