// What all writers of log files share: where the files lie, how they are named and scrambled.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "baselib/whandle.h"
#include "platform/kernel.h"

namespace VIDIZAVO {

// A file that has reached this size is followed by a new one.
inline constexpr uint32_t kLogFileSizeLimit = 10 * 1024 * 1024;

// Stored logs can be read only with the value that they were written with: never change it.
inline constexpr uint8_t kLogScrambleByte = 0xA5;

// The folder that holds the dated folders where none is configured.
inline constexpr wchar_t kLogFolderName[] = L"log";

// Hides text from a casual look; it is no encryption. Applied twice, it gives the text back.
void ScrambleLog(std::span<char> bytes);

// kLogFolderName beside the executable, with a trailing separator.
std::wstring DefaultLogFolder();

// The day that a folder's name begins with, as in "2024-05-08" or "2024-5-8". Nothing for any other
// name and for a day that does not exist.
std::optional<std::chrono::sys_days> ParseDatedFolder(const std::wstring& name);

// "Wed May  8 09:05:03 2024\r\n".
std::string TimeStampLine(const SYSTEMTIME& time);

// Turns a final LF into CR LF.
void ExpandFinalLineFeed(std::string& text);

// A file that is written from its beginning onwards and that others may read meanwhile.
// Not thread-safe: its owner's lock guards it.
class LogFile {
public:
    // Closes the current file and creates "<root>/2024-05-08/<name>-09-05-03.log" for that local
    // time, with both folders. An existing file is never touched: when the name is taken, "-" and
    // the executable's base name are added, and after that "-2", "-3" and so on.
    bool OpenDated(std::wstring_view root, std::wstring_view name, const SYSTEMTIME& now);

    // Closes the current file and creates or empties the one at that path.
    bool OpenEmpty(const std::wstring& path);

    void Close();

    // Returns the number of bytes written: 0 without a file, fewer than given after an error.
    uint32_t Write(std::string_view text, bool bScramble);

    // Returns when what was written is on the disk.
    void Flush();

    bool IsOpen() const { return m_file != nullptr; }

    // Of the current file; 0 without one.
    uint64_t BytesWritten() const { return m_nBytesWritten; }

    // True while a dated file of another day is open.
    bool IsOutdated(const SYSTEMTIME& now) const;

private:
    bool Open(const std::wstring& path, DWORD dwDisposition);
    uint32_t WriteBytes(std::string_view bytes);

    UniqueHandle m_file;
    uint64_t m_nBytesWritten = 0;
    uint32_t m_dwDate = 0;  // 20240508; 0 unless a dated file is open.
};

}  // namespace VIDIZAVO
