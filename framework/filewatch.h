#pragma once

#include <optional>
#include <string>

#include "baselib/wthread.h"
#include "framework/folderchanges.h"

class IFileWatchCallback {
public:
    // Runs on the watch's thread, perhaps while the writer is still at work. Must not start or stop
    // the watch.
    virtual void OnFileChanged() = 0;

protected:
    ~IFileWatchCallback() = default;
};

// Reports at once when one file has been written or, for a path that ends in a separator, any file
// of that folder. Start and Stop belong to the owner, one at a time.
class CFileWatch : public VIDIZAVO::WThread {
public:
    ~CFileWatch() override;

    // Stops first. A missing file is created empty; FALSE when that fails or the folder cannot be
    // watched, and then no thread runs. The callback is not owned and must last until Stop.
    BOOL Start(const std::string& path, IFileWatchCallback* pCallback);

    // Waits for a running callback.
    void Stop();

private:
    DWORD ThreadProc() override;
    bool TakeChange();

    // All the thread's while it runs.
    std::string m_path;
    std::optional<FileStamp> m_stamp;  // Nothing for a folder.
    IFileWatchCallback* m_pCallback = nullptr;
    std::optional<FolderChanges> m_changes;
};
