// Internal to the Linux layer.
#pragma once

#include <cstddef>

namespace platform {

// Data that different threads write apart is aligned to this, so that they do not slow each other.
// std::hardware_destructive_interference_size would tie the layout to the compiler's flags.
inline constexpr size_t kCacheLineSize = 64;

}  // namespace platform
