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

// The values are those of the ANSI colours.
enum class ConsoleColour { Unchanged = 0, Red = 1, Green = 2, Yellow = 3 };

// The same to standard error. Where that is a console or terminal, the text is shown in the bright
// form of the colour, and what follows it is not.
PLATFORM_API void WriteToStandardError(std::string_view text, ConsoleColour colour);

}  // namespace platform
