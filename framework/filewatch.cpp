#include "framework/filewatch.h"

#include "platform/path.h"
#include "platform/text.h"

namespace {

void CreateIfMissing(const std::wstring& path) {
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) CloseHandle(hFile);
}

}  // namespace

CFileWatch::~CFileWatch() {
    Stop();
}

BOOL CFileWatch::Start(const std::string& path, IFileWatchCallback* pCallback) {
    Stop();
    m_path = path;
    m_pCallback = pCallback;
    m_stamp.reset();

    // Wide, because in some code pages the second byte of a character looks like a separator.
    const std::wstring widePath = platform::AnsiToWide(path);
    const std::wstring_view folder = platform::FolderOf(widePath);
    const bool bFolder = !folder.empty() && folder == widePath;
    if (!bFolder) CreateIfMissing(widePath);

    // Before the first stamp is read, so that no write falls in between.
    m_changes.emplace(folder.empty() ? "." : platform::WideToAnsi(folder));
    if (!bFolder) m_stamp = ReadFileStamp(path);
    // A thread without a watch would never report, and the owner could not tell.
    if ((bFolder || m_stamp) && m_changes->IsWatching() && StartThread()) return TRUE;
    m_changes.reset();
    return FALSE;
}

void CFileWatch::Stop() {
    StopThread();
    m_changes.reset();
}

DWORD CFileWatch::ThreadProc() {
    while (m_changes && m_changes->Await(GetStopEvent())) {
        if (TakeChange() && m_pCallback) m_pCallback->OnFileChanged();
    }
    return 0;
}

bool CFileWatch::TakeChange() {
    if (!m_stamp) return true;
    const std::optional<FileStamp> stamp = ReadFileStamp(m_path);
    if (!stamp || stamp == m_stamp) return false;
    m_stamp = stamp;
    return true;
}
