#include "baselib/wlog.h"

#include <cstdarg>
#include <functional>
#include <iterator>

#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"

namespace VIDIZAVO {

WLog::WLog(int nMode, uint32_t dwLevel, const wchar_t* pszFileName, uint32_t dwScramble,
           const wchar_t* pszFolder)
    : m_dwLevel(dwLevel), m_outputs(dwScramble != 0, std::bind_front(&WLog::OpenFile, this)) {
    SetFolder(pszFolder);
    SetMode(nMode);
    if (nMode & WLOG_MODE_FILE) SetFileName(pszFileName);
}

void WLog::SetMode(int nMode) {
    WAutoLock lock(&m_lock);
    m_outputs.SetMode(nMode);
}

void WLog::SetFileName(const wchar_t* pszFileName) {
    if (!pszFileName) return;
    WAutoLock lock(&m_lock);
    m_fileName = std::wstring_view(pszFileName).substr(0, MAX_PATH - 1);
    m_outputs.OpenFile();
}

void WLog::SetFolder(const wchar_t* pszFolder) {
    WAutoLock lock(&m_lock);
    m_folder = pszFolder ? pszFolder : L"";
}

void WLog::SetMaxSize(uint32_t dwBytes) {
    WAutoLock lock(&m_lock);
    m_outputs.SetMaxSize(dwBytes);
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

    WAutoLock lock(&m_lock);
    m_outputs.WriteMessage(text);
}

void WLog::Close() {
    WAutoLock lock(&m_lock);
    m_outputs.CloseFile();
}

bool WLog::OpenFile(LogFile& file, const SYSTEMTIME& now) const {
    if (platform::FolderOf(m_fileName).empty()) {
        return file.OpenDated(RootFolder(), m_fileName, now);
    }

    // Windows moves no file that is open.
    file.Close();
    const std::wstring backup = m_fileName + L".bak";
    DeleteFileW(backup.c_str());
    MoveFileW(m_fileName.c_str(), backup.c_str());
    return file.OpenEmpty(m_fileName);
}

std::wstring WLog::RootFolder() const {
    return m_folder.empty() ? DefaultLogFolder()
                            : platform::WithSeparator(m_folder) + kLogFolderName;
}

}  // namespace VIDIZAVO
