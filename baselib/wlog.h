#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "baselib/logoutputs.h"
#include "baselib/wlock.h"

namespace VIDIZAVO {

// A self-contained logger that writes on the caller's thread to a file, the console and the
// debugger. Safe from any thread.
class WLog {
public:
    static constexpr size_t kMaxTextLength = 1022;

    // Opens the file when the mode has WLOG_MODE_FILE and a name is given.
    explicit WLog(int nMode, uint32_t dwLevel = 0, const wchar_t* pszFileName = nullptr,
                  uint32_t dwScramble = 0, const wchar_t* pszFolder = nullptr);
    virtual ~WLog() = default;

    // Switching file output off closes the file; only SetFileName opens one again.
    void SetMode(int nMode);

    // Opens a new file. A name with a separator is the file's path, and the file that was there
    // becomes "<path>.bak". Any other name is that of dated files (LogFile::OpenDated) under "log"
    // in the folder. When no file can be opened, the debugger gets the output in its place.
    void SetFileName(const wchar_t* pszFileName);

    // For the dated files opened from now on. Null or empty is the executable's folder.
    void SetFolder(const wchar_t* pszFolder);

    // The level is only kept for the caller; it filters nothing.
    void SetLevel(uint32_t dwLevel) { m_dwLevel = dwLevel; }
    uint32_t GetLevel() const { return m_dwLevel; }

    void SetMaxSize(uint32_t dwBytes);

    // Writes at most kMaxTextLength characters, after a line with the time when that has changed.
    void Printf(const wchar_t* pszFormat, ...);

    void Close();

private:
    // These need m_lock.
    bool OpenFile(LogFile& file, const SYSTEMTIME& now) const;
    std::wstring RootFolder() const;

    std::atomic<uint32_t> m_dwLevel;

    WLock m_lock;
    std::wstring m_fileName;  // Guarded by m_lock.
    std::wstring m_folder;    // Guarded by m_lock.
    LogOutputs m_outputs;     // Guarded by m_lock.
};

}  // namespace VIDIZAVO
