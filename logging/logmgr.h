// The process's one log manager.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "baselib/welementallocator.h"
#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "kestrum/logging.h"
#include "logging/logger.h"

namespace Palvane {

// The manager, created by the first call. Calls are not counted. Null when there is no memory.
ILogMgr* CreateLogMgr();

// Writes what is queued and ends every logger. No other thread may be logging any more.
void ReleaseLogMgr();

// The halves of those two. The environment is the platform table and the writer factory, and must
// be there for as long as the manager is.
void InitLogEnvironment();
void UninitLogEnvironment();
ILogMgr* CreateLogMgrInstance();
void DestroyLogMgrInstance();

// The registry of loggers. Its thread removes the dated folders that have expired.
//
// A statement takes only m_lock, under which nothing ever waits for a writer. So a slow writer
// holds up no other logger's lines, and a writer may log.
// Lock order: m_setupLock, a logger's writers lock, m_lock.
class LogMgr final : public ILogMgr, private VIDIZAVO::WThread {
public:
    static constexpr uint32_t kMaxLoggers = 1024;
    static constexpr size_t kMaxPrefixLength = 511;

    explicit LogMgr(uint32_t dwMaxLoggers = kMaxLoggers);
    ~LogMgr() override;

    int CreateLogger(const LogConfig* pConfig, int nLevel) override;
    void DestroyLogger(int nId) override;
    bool AddLogWriter(const char* pszName, ILogWriter* pWriter) override;
    bool AddLogWriter(int nId, ILogWriter* pWriter) override;
    bool RemoveLogWriter(const char* pszName, ILogWriter* pWriter) override;
    bool RemoveLogWriter(int nId, ILogWriter* pWriter) override;
    void WriteLog(int nId, const char* pszText, uint32_t dwLength, int nLevel) override;
    void SetLogLevel(int nId, int nLevel) override;
    int GetLogLevel(int nId) override;
    void SetLogKeepDays(int nDays) override;
    ILogMessage* CreateLogMessage(int nId, int nLevel, const char* pszFile, int nLine) override;
    void SetLogPrefix(const char* pszPrefix) override;
    void SetAllLogLevel(int nLevel) override;
    void FlushAllLoggers() override;

private:
    // Whoever calls a logger holds one of these. The record goes back to the pool with the last of
    // them, so a late call finds a stopped logger and never the record's next user.
    using LoggerPtr = std::shared_ptr<Logger>;

    // Keeps its own name and folder, since asking the logger would wait for its writers.
    struct Entry {
        LoggerPtr pLogger;
        std::string name;
        std::wstring folder;
        int nLevel = 0;
    };

    LoggerPtr AllocLogger(const LogConfig* pConfig);
    void FreeLogger(Logger* pLogger);
    int DrawId(const Logger* pLogger);

    // These take m_lock.
    LoggerPtr FindLogger(int nId);
    LoggerPtr FindLogger(const std::string& name);
    std::optional<std::string> FindName(int nId);
    std::vector<LoggerPtr> ListLoggers();
    std::vector<LoggerPtr> ListStoppingLoggers(const std::string& name);
    std::set<std::wstring> ListFolders();

    DWORD ThreadProc() override;

    const uint32_t m_dwMaxLoggers;
    VIDIZAVO::WElementAllocator<Logger> m_pool{m_dwMaxLoggers};
    std::atomic<int> m_nKeepDays = 0;
    VIDIZAVO::WEvent m_sweepDue{VIDIZAVO::WEvent::kAutoReset};

    // Orders the creation of loggers and the changes of their writers.
    VIDIZAVO::WLock m_setupLock;
    std::multimap<std::string, ILogWriter*> m_writers;  // Guarded by m_setupLock.
    std::minstd_rand m_random;                          // Guarded by m_setupLock.

    VIDIZAVO::WRWLock m_lock;
    std::map<int, Entry> m_entries;    // Guarded by m_lock. By id.
    std::map<std::string, int> m_ids;  // Guarded by m_lock. By name.
    std::list<Entry> m_stopping;       // Guarded by m_lock. Destroyed, but still writing.
    std::optional<int> m_forcedLevel;  // Guarded by m_lock.
    std::string m_prefix;              // Guarded by m_lock.
};

}  // namespace Palvane
