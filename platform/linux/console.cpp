#include "platform/console.h"

#include <unistd.h>

#include "platform/format.h"
#include "platform/linux/nativefile.h"

namespace platform {

void EnsureConsole() {}

void WriteToConsole(std::string_view text) {
    WriteAll(STDOUT_FILENO, text);
}

void WriteToStandardError(std::string_view text, ConsoleColour colour) {
    if (colour == ConsoleColour::Unchanged || !isatty(STDERR_FILENO)) {
        WriteAll(STDERR_FILENO, text);
        return;
    }
    // In one write, so that no other thread's text takes the colour.
    std::string coloured = Format("\x1b[1;3%dm", static_cast<int>(colour));
    WriteAll(STDERR_FILENO, coloured.append(text).append("\x1b[0m"));
}

}  // namespace platform
