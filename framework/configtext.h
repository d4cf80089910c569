// The texts that count as a boolean or a number, the same in every locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/kernel.h"

// "true" or "false" in any case.
std::optional<BOOL> ParseConfigBool(std::string_view text);

// An optional "-" and digits without a leading zero. Nothing for a number that does not fit.
std::optional<int64_t> ParseConfigInt64(std::string_view text);

// The same, optionally followed by "." and digits.
std::optional<double> ParseConfigDouble(std::string_view text);
