#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "baselib/wlock.h"
#include "framework/fileupdatemonitor.h"
#include "kestrum/frameunknown.h"
#include "kestrum/logcenter.h"

// Owns the process's log manager and keeps its loggers at the levels of the configuration file.
//
// Init, StopWatching and Uninit belong to the owner, one at a time, and never overlap with another
// thread's use of ILogCenter. The monitor's lock comes before this object's.
class LogCenter final : public FRAMEWORKSDK::CFrameUnknown,
                        public ILogCenter,
                        public IFileUpdateNotify {
public:
    explicit LogCenter(IUnknown* pOuter) : CFrameUnknown(L"LogCenter", pOuter) {}
    ~LogCenter() override { StopWatching(); }

    KESTRUM_DELEGATE_IUNKNOWN

    // Creates the log manager. Without a configuration path it does no more than that.
    void Init(const char* pszConfigPath, const char* pszLogDir, BOOL bServer, int32_t nKeepDays);

    // When this returns, the monitor's thread has ended: it calls no callback and logs no line.
    void StopWatching() { m_monitor.Stop(); }

    // Stops watching and releases the log manager, which ends every logger.
    void Uninit();

    Palvane::ILogMgr* GetLogManager() override { return m_pLogMgr; }
    int RegisterLoggerEx(const char* pszFolder, const char* pszName, uint32_t dwWriterMask,
                         int nLevel, LogLevelCallback pfnCallback) override;
    int RegisterLogger(const char* pszName, uint32_t dwWriterMask, int nLevel,
                       LogLevelCallback pfnCallback) override;
    HRESULT UnregisterLogger(int nLoggerId) override;
    HRESULT AddLogWriter(const char* pszName, Palvane::ILogWriter* pWriter) override;
    HRESULT RemoveLogWriter(const char* pszName, Palvane::ILogWriter* pWriter) override;
    HRESULT SetLogKeepDays(int32_t nDays) override;

    void OnFileUpdate(const char* pszPath) override;

    // Reads the levels; TRUE when the whole file was read. One that cannot be loaded changes none.
    virtual BOOL LoadConfig();

    // Gives each registered logger its configured level, if it has one.
    virtual void ApplyConfig();

private:
    struct Registration {
        int nId = 0;
        int nLevel = 0;
        LogLevelCallback pfnCallback = nullptr;
    };

    // The caller holds m_lock.
    void Remember(const std::string& key, Registration registration);

    // Written by Init alone, before anybody else reads them.
    std::string m_configPath;
    std::string m_defaultFolder;
    bool m_bServer = false;

    std::atomic<Palvane::ILogMgr*> m_pLogMgr = nullptr;
    CFileUpdateMonitor m_monitor;

    // The keys are logger names in lower case.
    VIDIZAVO::WLock m_lock;
    std::map<std::string, Registration> m_registered;  // Guarded by m_lock.
    std::map<std::string, int> m_configured;           // Guarded by m_lock.
};
