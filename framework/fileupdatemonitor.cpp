#include "framework/fileupdatemonitor.h"

using VIDIZAVO::WAutoLock;

CFileUpdateMonitor::~CFileUpdateMonitor() {
    Stop();
}

void CFileUpdateMonitor::AddFile(const char* pszPath, IFileUpdateNotify* pNotify) {
    if (!pszPath) return;
    WAutoLock lock(&m_lock);
    const auto [entry, bNew] = m_files.try_emplace(pszPath);
    if (bNew) entry->second.stamp = ReadFileStamp(entry->first).value_or(FileStamp{});
    if (pNotify) entry->second.callbacks.insert(pNotify);
}

void CFileUpdateMonitor::Start(const char* pszFolder) {
    WAutoLock lock(&m_controlLock);
    Stop();
    if (pszFolder) m_folder = pszFolder;
    if (!m_changes.emplace(m_folder).IsWatching() || !StartThread()) m_changes.reset();
}

void CFileUpdateMonitor::Stop() {
    WAutoLock lock(&m_controlLock);
    StopThread();
    m_changes.reset();
}

DWORD CFileUpdateMonitor::ThreadProc() {
    while (m_changes && m_changes->Await(GetStopEvent())) {
        ReportWrittenFiles();
    }
    return 0;
}

void CFileUpdateMonitor::ReportWrittenFiles() {
    WAutoLock lock(&m_lock);
    for (auto& [path, file] : m_files) {
        const std::optional<FileStamp> stamp = ReadFileStamp(path);
        if (!stamp || *stamp == file.stamp) continue;
        if (WaitForStop(kSettleMs) == kWaitStop) return;
        // The stamp from before the pause, so that a write during it gets a report of its own.
        file.stamp = *stamp;
        for (IFileUpdateNotify* pNotify : file.callbacks) {
            pNotify->OnFileUpdate(path.c_str());
        }
    }
}
