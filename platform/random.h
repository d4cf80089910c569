#pragma once

#include <cstdint>
#include <span>

#include "platform/kernel.h"

namespace platform {

// Fills the buffer from the system's cryptographic generator. False when that fails.
[[nodiscard]] PLATFORM_API bool FillUnpredictably(std::span<uint8_t> buffer);

}  // namespace platform
