// Linked into tests only.
#pragma once

#include <functional>
#include <string>

namespace platform::testing {

// Runs the function with a terminal for standard error, and returns the bytes that reached it.
// Nobody reads meanwhile, so the function must write little.
std::string CaptureErrorTerminal(const std::function<void()>& write);

}  // namespace platform::testing
