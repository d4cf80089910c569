#include "platform/console.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// Or one thread would save another's colour as the console's own, and restore that.
std::mutex g_colourLock;

// Unlike WriteConsole, this also reaches an output that is redirected.
void WriteTo(HANDLE hOutput, std::string_view text) {
    DWORD dwWritten = 0;
    WriteFile(hOutput, text.data(), static_cast<DWORD>(text.size()), &dwWritten, nullptr);
}

WORD AttributeOf(ConsoleColour colour) {
    WORD wAttribute = FOREGROUND_INTENSITY;
    if (colour != ConsoleColour::Green) wAttribute |= FOREGROUND_RED;
    if (colour != ConsoleColour::Red) wAttribute |= FOREGROUND_GREEN;
    return wAttribute;
}

}  // namespace

void EnsureConsole() {
    AllocConsole();
}

void WriteToConsole(std::string_view text) {
    WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void WriteToStandardError(std::string_view text, ConsoleColour colour) {
    HANDLE hError = GetStdHandle(STD_ERROR_HANDLE);
    const std::lock_guard lock(g_colourLock);
    CONSOLE_SCREEN_BUFFER_INFO saved;
    if (colour == ConsoleColour::Unchanged || !GetConsoleScreenBufferInfo(hError, &saved)) {
        WriteTo(hError, text);
        return;
    }
    // What the runtime still holds belongs before the colour.
    std::fflush(stderr);
    SetConsoleTextAttribute(hError, AttributeOf(colour));
    WriteTo(hError, text);
    SetConsoleTextAttribute(hError, saved.wAttributes);
}

}  // namespace platform
