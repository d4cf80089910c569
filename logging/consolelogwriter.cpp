#include "logging/consolelogwriter.h"

#include "platform/console.h"

namespace Palvane {
namespace {

platform::ConsoleColour ColourOf(int nLevel) {
    if (nLevel >= LOG_LEVEL_ERROR) return platform::ConsoleColour::Red;
    if (nLevel == LOG_LEVEL_WARNING) return platform::ConsoleColour::Yellow;
    return platform::ConsoleColour::Unchanged;
}

}  // namespace

int WinConsoleLogWriter::Write(const char* pszText, uint32_t dwLength, int nLevel) {
    platform::WriteToStandardError({pszText, dwLength}, ColourOf(nLevel));
    return static_cast<int>(dwLength);
}

int WinDebugLogWriter::Write(const char* pszText, uint32_t dwLength, int /*nLevel*/) {
    OutputDebugStringA(pszText);
    return static_cast<int>(dwLength);
}

}  // namespace Palvane
