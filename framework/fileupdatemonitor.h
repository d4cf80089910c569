#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "framework/folderchanges.h"

class IFileUpdateNotify {
public:
    // Runs on the monitor's thread, under its lock. Must not start or stop the monitor.
    virtual void OnFileUpdate(const char* pszPath) = 0;

protected:
    ~IFileUpdateNotify() = default;
};

// Watches one folder and reports the registered files in it that have been written.
// Safe from any thread.
class CFileUpdateMonitor : public VIDIZAVO::WThread {
public:
    // The pause before a report, in which the writer can finish.
    static constexpr DWORD kSettleMs = 5000;

    ~CFileUpdateMonitor() override;

    // Before or after Start; waits for a report that is under way, pause included. The callback is
    // not owned and must last until Stop.
    void AddFile(const char* pszPath, IFileUpdateNotify* pNotify);

    // Stops first. Null means the same folder again. One that cannot be watched leaves it stopped.
    void Start(const char* pszFolder);

    // Waits for a running callback, but not for the pause, whose report is dropped.
    void Stop();

private:
    struct WatchedFile {
        FileStamp stamp;
        std::set<IFileUpdateNotify*> callbacks;
    };

    DWORD ThreadProc() override;
    void ReportWrittenFiles();

    VIDIZAVO::WLock m_controlLock;  // Serialises Start and Stop; the thread never takes it.
    std::string m_folder;           // Guarded by m_controlLock.
    std::optional<FolderChanges> m_changes;  // The thread's while it runs.

    VIDIZAVO::WLock m_lock;
    std::map<std::string, WatchedFile> m_files;  // Guarded by m_lock.
};
