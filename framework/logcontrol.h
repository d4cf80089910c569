#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "baselib/wlock.h"
#include "framework/filewatch.h"
#include "kestrum/logallocator.h"

// Keeps the log allocator's loggers at the levels of the configuration file. Names are compared
// exactly, levels have no range, and a name that leaves the file keeps its level.
//
// Start and StopWatching belong to the owner. The owner is never called under this object's lock.
class CLogControl final : public IFileWatchCallback {
public:
    explicit CLogControl(IWLogAllocator& owner) : m_owner(owner) {}
    virtual ~CLogControl() { StopWatching(); }

    // Applies the file of that name beside the executable and watches it. FALSE unless the file
    // exists and may be written.
    BOOL Start(const std::string& fileName);

    // Waits for the watch thread, so not under a lock that the owner's SetLogLevelByName takes.
    void StopWatching() { m_pWatch.reset(); }

    // From any thread.
    std::optional<int32_t> GetLevel(const std::string& name);

    void OnFileChanged() override;

private:
    using Levels = std::map<std::string, int32_t>;

    // TRUE when the whole file was read.
    BOOL LoadConfig();
    // Does nothing unless a level has changed since it last ran.
    void ApplyConfig();
    Levels TakeLevelsIfChanged();

    IWLogAllocator& m_owner;
    std::string m_configPath;  // Written before the watch starts.
    std::unique_ptr<CFileWatch> m_pWatch;

    VIDIZAVO::WLock m_lock;
    Levels m_levels;          // Guarded by m_lock.
    bool m_bChanged = false;  // Guarded by m_lock.
};
