#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "baselib/logfile.h"

namespace VIDIZAVO {

inline constexpr int WLOG_MODE_DEBUGGER = 0x1;
inline constexpr int WLOG_MODE_FILE = 0x2;
inline constexpr int WLOG_MODE_CONSOLE = 0x4;

// The debugger, the console and the file of a logger that writes on the caller's thread. A file is
// followed by the next on a new day and at its size limit.
// Not thread-safe: the logger's lock guards it.
class LogOutputs {
public:
    // Opens the logger's next file at that local time; false when it cannot.
    using FileOpener = std::function<bool(LogFile& file, const SYSTEMTIME& now)>;

    LogOutputs(bool bScramble, FileOpener opener)
        : m_bScramble(bScramble), m_opener(std::move(opener)) {}

    // Switching file output off closes the file; switching it on opens none.
    void SetMode(int nMode);
    void SetMaxSize(uint32_t dwBytes) { m_dwMaxSize = dwBytes; }

    // When no file can be opened, the debugger gets the output in its place.
    void OpenFile();
    void CloseFile() { m_file.Close(); }
    bool IsFileOpen() const { return m_file.IsOpen(); }

    // Writes the text, after a line with the time when that has changed.
    void WriteMessage(const std::string& text);

private:
    void OpenFile(const SYSTEMTIME& now);
    void Write(const std::string& text, const SYSTEMTIME& now);

    const bool m_bScramble;
    const FileOpener m_opener;
    int m_nMode = 0;
    uint32_t m_dwMaxSize = kLogFileSizeLimit;
    std::string m_lastTimeStamp;
    LogFile m_file;
};

}  // namespace VIDIZAVO
