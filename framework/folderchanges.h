// What the two file monitors ask of the system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/kernel.h"

// Differs once a file has been written, or replaced by another, even by one of the same age.
struct FileStamp {
    uint64_t nCreation = 0;
    uint64_t nLastWrite = 0;

    bool operator==(const FileStamp&) const = default;
};

// Does not open the file, so it is in no writer's way. Nothing for a missing file or a folder.
std::optional<FileStamp> ReadFileStamp(const std::string& path);

// The writes to the files of one folder, without its sub-folders, from construction on.
// For one thread at a time.
class FolderChanges {
public:
    explicit FolderChanges(const std::string& folder);
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    bool IsWatching() const { return m_hChange != INVALID_HANDLE_VALUE; }

    // True after a write; whatever is written from then on ends the next call. False once the event
    // is set or the folder cannot be watched. Messages to the calling thread are dropped.
    bool Await(HANDLE hStop);

private:
    void Close();

    HANDLE m_hChange;
};
