#include "logging/logmgr.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>

#include "logging/filelogwriter.h"
#include "logging/logexpiry.h"
#include "logging/logmessage.h"

namespace Palvane {
namespace {

using VIDIZAVO::WAutoLock;
using VIDIZAVO::WAutoReadLock;
using VIDIZAVO::WAutoWriteLock;

constexpr DWORD kSweepIntervalMs = 3600 * 1000;
constexpr uint32_t kIdModulus = 1000000007;
constexpr uint32_t kIdAddressMask = 0x12345678;

}  // namespace

LogMgr::LogMgr(uint32_t dwMaxLoggers)
    : m_dwMaxLoggers(dwMaxLoggers), m_random(static_cast<uint32_t>(std::time(nullptr))) {
    StartThread();
}

LogMgr::~LogMgr() {
    StopThread();
    // While the registry is whole, since a writer may log as its queue drains.
    for (const LoggerPtr& pLogger : ListLoggers()) {
        DestroyLogger(pLogger->GetId());
    }
}

int LogMgr::CreateLogger(const LogConfig* pConfig, int nLevel) {
    if (!pConfig) return 0;
    // As the logger cuts it, should the field lack its terminator.
    const std::string name(pConfig->szName, strnlen(pConfig->szName, sizeof(pConfig->szName) - 1));
    WAutoLock setupLock(&m_setupLock);
    {
        WAutoReadLock lock(&m_lock);
        if (const auto found = m_ids.find(name); found != m_ids.end()) return found->second;
        if (m_entries.size() >= m_dwMaxLoggers) return 0;
    }

    const LoggerPtr pLogger = AllocLogger(pConfig);
    if (!pLogger) return 0;
    for (auto [writer, end] = m_writers.equal_range(name); writer != end; ++writer) {
        pLogger->AddWriter(writer->second);
    }
    const int nId = pLogger->GetId();
    // From the logger's copy, so that the sweep goes where the files are.
    LogConfig config;
    pLogger->GetConfig(&config);
    const std::wstring folder = LogFolderOf(config);
    {
        WAutoWriteLock lock(&m_lock);
        m_entries[nId] = {pLogger, name, folder, m_forcedLevel.value_or(nLevel)};
        m_ids[name] = nId;
    }
    m_sweepDue.Set();
    return nId;
}

void LogMgr::DestroyLogger(int nId) {
    LoggerPtr pLogger;
    std::list<Entry>::iterator stopping;
    {
        WAutoWriteLock lock(&m_lock);
        auto node = m_entries.extract(nId);
        if (!node) return;
        stopping = m_stopping.insert(m_stopping.end(), std::move(node.mapped()));
        m_ids.erase(stopping->name);
        pLogger = stopping->pLogger;
    }
    pLogger->Stop();
    WAutoWriteLock lock(&m_lock);
    m_stopping.erase(stopping);
}

LogMgr::LoggerPtr LogMgr::AllocLogger(const LogConfig* pConfig) {
    Logger* pLogger = m_pool.Alloc();
    if (!pLogger) return nullptr;
    pLogger->Start(this, DrawId(pLogger), pConfig);
    return {pLogger, [this](Logger* pUnused) { FreeLogger(pUnused); }};
}

void LogMgr::FreeLogger(Logger* pLogger) {
    // Also after DestroyLogger, which a late AddLogWriter may have followed.
    pLogger->Stop();
    pLogger->FreeBacklog();
    m_pool.Free(pLogger);
}

int LogMgr::DrawId(const Logger* pLogger) {
    const auto dwAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pLogger));
    // Odd, and so never 0: a record whose address ended in the mask itself would otherwise turn
    // every draw into 0, and this loop would never end. An odd factor also keeps two draws from
    // giving one id.
    const uint32_t dwFactor = (dwAddress ^ kIdAddressMask) | 1;
    for (;;) {
        const auto nId = static_cast<int>((m_random() % kIdModulus + 1) * dwFactor);
        if (!FindLogger(nId)) return nId;
    }
}

bool LogMgr::AddLogWriter(const char* pszName, ILogWriter* pWriter) {
    if (!pszName || !pWriter) return false;
    const decltype(m_writers)::value_type registration(pszName, pWriter);
    WAutoLock setupLock(&m_setupLock);
    if (std::ranges::count(m_writers, registration) == 0) m_writers.insert(registration);
    if (const LoggerPtr pLogger = FindLogger(registration.first)) pLogger->AddWriter(pWriter);
    return true;
}

bool LogMgr::AddLogWriter(int nId, ILogWriter* pWriter) {
    const std::optional<std::string> name = FindName(nId);
    return name && AddLogWriter(name->c_str(), pWriter);
}

bool LogMgr::RemoveLogWriter(const char* pszName, ILogWriter* pWriter) {
    if (!pszName || !pWriter) return false;
    const decltype(m_writers)::value_type registration(pszName, pWriter);
    WAutoLock setupLock(&m_setupLock);
    std::erase_if(m_writers, [&](const auto& other) { return other == registration; });
    if (const LoggerPtr pLogger = FindLogger(registration.first)) pLogger->RemoveWriter(pWriter);
    // The caller may delete the writer next, so a queue that is still draining must lose it too.
    for (const LoggerPtr& pLogger : ListStoppingLoggers(registration.first)) {
        pLogger->RemoveWriter(pWriter);
    }
    return true;
}

bool LogMgr::RemoveLogWriter(int nId, ILogWriter* pWriter) {
    const std::optional<std::string> name = FindName(nId);
    return name && RemoveLogWriter(name->c_str(), pWriter);
}

void LogMgr::WriteLog(int nId, const char* pszText, uint32_t dwLength, int nLevel) {
    if (const LoggerPtr pLogger = FindLogger(nId)) pLogger->Write(pszText, dwLength, nLevel);
}

void LogMgr::SetLogLevel(int nId, int nLevel) {
    WAutoWriteLock lock(&m_lock);
    if (const auto found = m_entries.find(nId); found != m_entries.end()) {
        found->second.nLevel = nLevel;
    }
}

int LogMgr::GetLogLevel(int nId) {
    WAutoReadLock lock(&m_lock);
    const auto found = m_entries.find(nId);
    return found != m_entries.end() ? found->second.nLevel : LOG_LEVEL_FATAL;
}

void LogMgr::SetLogKeepDays(int nDays) {
    m_nKeepDays = nDays;
    m_sweepDue.Set();
}

ILogMessage* LogMgr::CreateLogMessage(int nId, int nLevel, const char* pszFile, int nLine) {
    WAutoReadLock lock(&m_lock);
    return new (std::nothrow) LogMessage(this, nId, nLevel, m_prefix, pszFile, nLine);
}

void LogMgr::SetLogPrefix(const char* pszPrefix) {
    if (!pszPrefix) return;
    WAutoWriteLock lock(&m_lock);
    m_prefix.assign(pszPrefix, strnlen(pszPrefix, kMaxPrefixLength));
}

void LogMgr::SetAllLogLevel(int nLevel) {
    WAutoWriteLock lock(&m_lock);
    m_forcedLevel = nLevel;
    for (auto& [nId, entry] : m_entries) {
        entry.nLevel = nLevel;
    }
}

void LogMgr::FlushAllLoggers() {
    for (const LoggerPtr& pLogger : ListLoggers()) {
        pLogger->Flush();
    }
}

LogMgr::LoggerPtr LogMgr::FindLogger(int nId) {
    WAutoReadLock lock(&m_lock);
    const auto found = m_entries.find(nId);
    return found != m_entries.end() ? found->second.pLogger : nullptr;
}

LogMgr::LoggerPtr LogMgr::FindLogger(const std::string& name) {
    WAutoReadLock lock(&m_lock);
    const auto found = m_ids.find(name);
    return found != m_ids.end() ? m_entries.at(found->second).pLogger : nullptr;
}

std::optional<std::string> LogMgr::FindName(int nId) {
    WAutoReadLock lock(&m_lock);
    const auto found = m_entries.find(nId);
    if (found == m_entries.end()) return std::nullopt;
    return found->second.name;
}

std::vector<LogMgr::LoggerPtr> LogMgr::ListLoggers() {
    std::vector<LoggerPtr> loggers;
    WAutoReadLock lock(&m_lock);
    for (const auto& [nId, entry] : m_entries) {
        loggers.push_back(entry.pLogger);
    }
    return loggers;
}

std::vector<LogMgr::LoggerPtr> LogMgr::ListStoppingLoggers(const std::string& name) {
    std::vector<LoggerPtr> loggers;
    WAutoReadLock lock(&m_lock);
    for (const Entry& entry : m_stopping) {
        if (entry.name == name) loggers.push_back(entry.pLogger);
    }
    return loggers;
}

std::set<std::wstring> LogMgr::ListFolders() {
    std::set<std::wstring> folders;
    WAutoReadLock lock(&m_lock);
    for (const auto& [nId, entry] : m_entries) {
        folders.insert(entry.folder);
    }
    return folders;
}

// A new logger or new days bring the sweep forward: a client that never runs for a whole hour
// would otherwise keep its logs for ever.
DWORD LogMgr::ThreadProc() {
    const HANDLE handles[] = {GetStopEvent(), m_sweepDue.GetHandle()};
    for (;;) {
        const DWORD dwWait =
            WaitForMultipleObjects(std::size(handles), handles, FALSE, kSweepIntervalMs);
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_FAILED) return 0;
        for (const std::wstring& folder : ListFolders()) {
            RemoveExpiredFolders(folder, m_nKeepDays);
        }
    }
}

}  // namespace Palvane
