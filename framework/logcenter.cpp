#include "framework/logcenter.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "baselib/ascii.h"
#include "baselib/nomemory.h"
#include "framework/frameworklog.h"
#include "framework/logconfigfile.h"
#include "kestrum/componentlog.h"
#include "logging/logmgr.h"
#include "platform/path.h"
#include "platform/text.h"

using VIDIZAVO::WAutoLock;

namespace {

// Leaves room for a separator and a terminator.
constexpr size_t kMaxLogDirLength = MAX_PATH - 2;

std::string LoggerKey(std::string name) {
    std::ranges::transform(name, name.begin(), VIDIZAVO::ToLowerAscii);
    return name;
}

std::string FolderToWatch(const std::string& path) {
    const std::string folder = platform::WideToAnsi(platform::FolderOf(platform::AnsiToWide(path)));
    return folder.empty() ? "." : folder;
}

int CheckedLevel(const LogLevelEntry& entry) {
    if (entry.nLevel >= Palvane::LOG_LEVEL_DEBUG && entry.nLevel <= Palvane::LOG_LEVEL_FATAL) {
        return entry.nLevel;
    }
    KESTRUM_DEFAULT_LOG(Palvane::LOG_LEVEL_ERROR,
                        "Invalid logger level :%d for logger :%s use default level.\n",
                        entry.nLevel, entry.name.c_str());
    return Palvane::LOG_LEVEL_INFO;
}

}  // namespace

void LogCenter::Init(const char* pszConfigPath, const char* pszLogDir, BOOL bServer,
                     int32_t nKeepDays) {
    m_bServer = bServer != FALSE;
    m_pLogMgr = Palvane::CreateLogMgr();
    if (!m_pLogMgr || !pszConfigPath || !*pszConfigPath) return;
    SetLogKeepDays(nKeepDays);

    // Watching comes first, so that no change is lost between the reading and the watch.
    StopWatching();
    m_configPath = pszConfigPath;
    m_monitor.Start(FolderToWatch(m_configPath).c_str());
    m_monitor.AddFile(pszConfigPath, this);
    LoadConfig();

    if (pszLogDir) {
        m_defaultFolder =
            platform::WithSeparator(std::string_view(pszLogDir).substr(0, kMaxLogDirLength));
    }
}

void LogCenter::Uninit() {
    StopWatching();
    WAutoLock lock(&m_lock);
    m_registered.clear();
    m_configured.clear();
    if (m_pLogMgr.exchange(nullptr)) Palvane::ReleaseLogMgr();
}

int LogCenter::RegisterLoggerEx(const char* pszFolder, const char* pszName, uint32_t dwWriterMask,
                                int nLevel, LogLevelCallback pfnCallback) {
    return VIDIZAVO::UnlessOutOfMemory<int>(0, [&]() -> int {
        if (!pszName) return 0;
        Palvane::LogConfig config;
        std::string_view(pszFolder ? pszFolder : "")
            .copy(config.szDirectory, sizeof(config.szDirectory) - 1);
        std::string_view(pszName).copy(config.szName, sizeof(config.szName) - 1);
        config.dwWriterMask = dwWriterMask;
        config.bScramble = !m_bServer;

        Palvane::ILogMgr* pLogMgr = m_pLogMgr;
        const int nId = pLogMgr ? pLogMgr->CreateLogger(&config, nLevel) : 0;
        if (nId == 0) {
            FRAMEWORK_LOG("Register logger for %s failed", pszName);
            return 0;
        }
        WAutoLock lock(&m_lock);
        Remember(LoggerKey(config.szName), {nId, nLevel, pfnCallback});
        ApplyConfig();
        return nId;
    });
}

void LogCenter::Remember(const std::string& key, Registration registration) {
    const auto configured = m_configured.find(key);
    const bool bOverruled =
        configured != m_configured.end() && configured->second != registration.nLevel;
    Registration& known = m_registered[key];
    // A logger that exists already has kept its level, and the file is compared with that. When the
    // file overrules the level asked for, the new callback must still be told.
    if (known.nId == registration.nId && !bOverruled) registration.nLevel = known.nLevel;
    known = registration;
}

int LogCenter::RegisterLogger(const char* pszName, uint32_t dwWriterMask, int nLevel,
                              LogLevelCallback pfnCallback) {
    return RegisterLoggerEx(m_defaultFolder.c_str(), pszName, dwWriterMask, nLevel, pfnCallback);
}

HRESULT LogCenter::UnregisterLogger(int nLoggerId) {
    Palvane::ILogMgr* pLogMgr = m_pLogMgr;
    if (!pLogMgr || nLoggerId == 0) return S_OK;
    {
        // Forgotten first: once the logger is destroyed, its id may be another's.
        WAutoLock lock(&m_lock);
        std::erase_if(m_registered,
                      [=](const auto& entry) { return entry.second.nId == nLoggerId; });
    }
    pLogMgr->DestroyLogger(nLoggerId);
    return S_OK;
}

HRESULT LogCenter::AddLogWriter(const char* pszName, Palvane::ILogWriter* pWriter) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_FAIL, [&]() -> HRESULT {
        Palvane::ILogMgr* pLogMgr = m_pLogMgr;
        if (!pLogMgr || !pszName || !pWriter) return E_FAIL;
        return pLogMgr->AddLogWriter(pszName, pWriter) ? S_OK : E_FAIL;
    });
}

HRESULT LogCenter::RemoveLogWriter(const char* pszName, Palvane::ILogWriter* pWriter) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_FAIL, [&]() -> HRESULT {
        Palvane::ILogMgr* pLogMgr = m_pLogMgr;
        if (!pLogMgr || !pszName || !pWriter) return E_FAIL;
        return pLogMgr->RemoveLogWriter(pszName, pWriter) ? S_OK : E_FAIL;
    });
}

HRESULT LogCenter::SetLogKeepDays(int32_t nDays) {
    if (Palvane::ILogMgr* pLogMgr = m_pLogMgr) pLogMgr->SetLogKeepDays(nDays);
    return S_OK;
}

void LogCenter::OnFileUpdate(const char* /*pszPath*/) {
    if (LoadConfig()) ApplyConfig();
}

BOOL LogCenter::LoadConfig() {
    WAutoLock lock(&m_lock);
    const std::optional<LogLevelList> list = ReadLogConfig(m_configPath);
    if (!list) {
        KESTRUM_DEFAULT_LOG(Palvane::LOG_LEVEL_FATAL, "Load log config file %s failed.\n",
                            m_configPath.c_str());
        return FALSE;
    }
    m_configured.clear();
    for (const LogLevelEntry& entry : list->entries) {
        m_configured.emplace(LoggerKey(entry.name), CheckedLevel(entry));
    }
    return list->bComplete;
}

void LogCenter::ApplyConfig() {
    WAutoLock lock(&m_lock);
    for (const auto& [key, nLevel] : m_configured) {
        // Looked up afresh each time, because a callback may register and unregister loggers.
        const auto found = m_registered.find(key);
        if (found == m_registered.end() || found->second.nLevel == nLevel) continue;
        Registration& logger = found->second;
        FRAMEWORK_LOG("LogLevel changed %d to %d for %s", logger.nLevel, nLevel, key.c_str());
        GetLogManager()->SetLogLevel(logger.nId, nLevel);
        logger.nLevel = nLevel;
        if (logger.pfnCallback) logger.pfnCallback(logger.nId, nLevel);
    }
}
