// The console of the process.
#pragma once

#include <string_view>

#include "platform/kernel.h"

namespace platform {

// Gives a process that has no console one of its own. Does nothing on Linux, where standard
// output serves.
PLATFORM_API void EnsureConsole();

// Writes text in the ANSI code page to standard output, unbuffered and unchanged.
PLATFORM_API void WriteToConsole(std::string_view text);

}  // namespace platform
