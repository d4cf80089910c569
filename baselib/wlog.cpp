#include "baselib/wlog.h"

#include <cstdarg>
#include <iterator>
#include <utility>

#include "platform/console.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"

namespace VIDIZAVO {
namespace {

SYSTEMTIME LocalNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

}  // namespace

WLog::WLog(int nMode, uint32_t dwLevel, const wchar_t* pszFileName, uint32_t dwScramble,
           const wchar_t* pszFolder)
    : m_bScramble(dwScramble != 0), m_dwLevel(dwLevel) {
    SetFolder(pszFolder);
    SetMode(nMode);
    if (nMode & WLOG_MODE_FILE) SetFileName(pszFileName);
}

void WLog::SetMode(int nMode) {
    WAutoLock lock(&m_lock);
    if (!(nMode & WLOG_MODE_FILE)) m_file.Close();
    if (nMode & ~m_nMode & WLOG_MODE_CONSOLE) platform::EnsureConsole();
    m_nMode = nMode;
}

void WLog::SetFileName(const wchar_t* pszFileName) {
    if (!pszFileName) return;
    WAutoLock lock(&m_lock);
    m_fileName = std::wstring_view(pszFileName).substr(0, MAX_PATH - 1);
    OpenFile(LocalNow());
}

void WLog::SetFolder(const wchar_t* pszFolder) {
    WAutoLock lock(&m_lock);
    m_folder = pszFolder ? pszFolder : L"";
}

void WLog::SetMaxSize(uint32_t dwBytes) {
    WAutoLock lock(&m_lock);
    m_dwMaxSize = dwBytes;
}

void WLog::Printf(const wchar_t* pszFormat, ...) {
    if (!pszFormat) return;
    wchar_t szText[kMaxTextLength + 1];
    va_list args;
    va_start(args, pszFormat);
    platform::FormatV(szText, std::size(szText), pszFormat, args);
    va_end(args);
    std::string text = platform::WideToAnsi(szText);
    ExpandFinalLineFeed(text);

    // The clock is read under the lock, so that a waiting thread cannot bring back yesterday.
    WAutoLock lock(&m_lock);
    const SYSTEMTIME now = LocalNow();
    if (std::string timeStamp = TimeStampLine(now); timeStamp != m_lastTimeStamp) {
        if (m_file.IsOutdated(now)) OpenFile(now);
        m_lastTimeStamp = std::move(timeStamp);
        Write(m_lastTimeStamp, now);
    }
    Write(text, now);
}

void WLog::Close() {
    WAutoLock lock(&m_lock);
    m_file.Close();
}

void WLog::OpenFile(const SYSTEMTIME& now) {
    const bool bDated = platform::FolderOf(m_fileName).empty();
    const bool bOpen = bDated ? m_file.OpenDated(RootFolder(), m_fileName, now) : OpenFixedFile();
    if (!bOpen) m_nMode = (m_nMode & ~WLOG_MODE_FILE) | WLOG_MODE_DEBUGGER;
}

bool WLog::OpenFixedFile() {
    // Windows moves no file that is open.
    m_file.Close();
    const std::wstring backup = m_fileName + L".bak";
    DeleteFileW(backup.c_str());
    MoveFileW(m_fileName.c_str(), backup.c_str());
    return m_file.OpenEmpty(m_fileName);
}

std::wstring WLog::RootFolder() const {
    return m_folder.empty() ? DefaultLogFolder()
                            : platform::WithSeparator(m_folder) + kLogFolderName;
}

void WLog::Write(const std::string& text, const SYSTEMTIME& now) {
    // First, so that the debugger gets this text when the next file cannot be opened.
    if ((m_nMode & WLOG_MODE_FILE) && m_file.IsOpen() && m_file.BytesWritten() >= m_dwMaxSize) {
        OpenFile(now);
    }
    if (m_nMode & WLOG_MODE_DEBUGGER) OutputDebugStringA(text.c_str());
    if (m_nMode & WLOG_MODE_CONSOLE) platform::WriteToConsole(text);
    if (m_nMode & WLOG_MODE_FILE) m_file.Write(text, m_bScramble);
}

}  // namespace VIDIZAVO
