#include "logging/logger.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "logging/logwriterfactory.h"

namespace Palvane {
namespace {

using VIDIZAVO::WAutoLock;
using VIDIZAVO::WSemaphore;

// The writers are flushed at this interval, but only after a pause in the lines.
constexpr int64_t kFlushIntervalMs = 5000;
constexpr int64_t kPauseBeforeFlushMs = 100;
constexpr LogWriterMask kBuiltInWriterKinds[] = {LOG_WRITER_FILE, LOG_WRITER_CONSOLE,
                                                 LOG_WRITER_DEBUGGER};

}  // namespace

void Logger::LogMessageInfo::Fill(std::string_view text, int nLineLevel, WSemaphore* pWaiter) {
    dwLength = static_cast<uint32_t>(text.copy(szText, kMaxLineLength));
    szText[dwLength] = '\0';
    nLevel = nLineLevel;
    pDone = pWaiter;
}

void Logger::LogMessageInfo::Signal() {
    if (pDone) std::exchange(pDone, nullptr)->Release();
}

bool Logger::Start(ILogMgr* /*pOwner*/, int nId, const LogConfig* pConfig) {
    SetId(nId);
    SetConfig(pConfig);
    m_backlog.reset(new (std::nothrow) Backlog);
    m_bRunning = m_backlog && m_backlog->filled.GetHandle() && StartThread();
    return m_bRunning;
}

void Logger::Stop() {
    m_bRunning = false;
    StopThread();
    // A Write that had already found the logger running may have pushed since, or be about to.
    if (m_backlog) m_backlog->queue.Close([this](LogMessageInfo* pRecord) { Retire(pRecord); });

    WAutoLock lock(&m_writersLock);
    m_builtInWriters = {};
    m_addedWriters.clear();
    m_config = {.dwWriterMask = 0};
    m_nId = 0;
}

bool Logger::AddWriter(ILogWriter* pWriter) {
    WAutoLock lock(&m_writersLock);
    if (!pWriter || std::ranges::count(m_addedWriters, pWriter) != 0) return false;
    m_addedWriters.push_back(pWriter);
    return true;
}

bool Logger::RemoveWriter(ILogWriter* pWriter) {
    WAutoLock lock(&m_writersLock);
    return std::erase(m_addedWriters, pWriter) != 0;
}

void Logger::Write(const char* pszText, uint32_t dwLength, int nLevel) {
    if (!m_bRunning || !pszText) return;
    const std::string_view text(pszText, dwLength);
    if (nLevel < LOG_LEVEL_ERROR) {
        Enqueue(text, nLevel, nullptr);
        return;
    }
    WSemaphore done(0, 1);
    // Without a semaphore the line is still worth having, though it cannot be waited for.
    WSemaphore* pDone = done.GetHandle() ? &done : nullptr;
    if (Enqueue(text, nLevel, pDone) && pDone) done.Wait(INFINITE);
}

void Logger::Flush() {
    Write("", 0, LOG_LEVEL_ERROR);
}

bool Logger::Enqueue(std::string_view text, int nLevel, WSemaphore* pDone) {
    LogMessageInfo* pRecord = m_backlog->pool.Alloc();
    if (!pRecord) return false;
    pRecord->Fill(text, nLevel, pDone);
    unsigned nQueued = 0;
    if (!m_backlog->queue.PushMsg(pRecord, &nQueued)) {
        Retire(pRecord);
        return false;
    }
    if (nQueued == 1) m_backlog->filled.Set();
    return true;
}

void Logger::Retire(LogMessageInfo* pRecord) {
    pRecord->Signal();
    m_backlog->pool.Free(pRecord);
}

void Logger::SetConfig(const LogConfig* pConfig) {
    static_assert(std::size(kBuiltInWriterKinds) == kBuiltInWriterCount);
    WAutoLock lock(&m_writersLock);
    m_config = *pConfig;
    m_config.szDirectory[std::size(m_config.szDirectory) - 1] = '\0';
    m_config.szName[std::size(m_config.szName) - 1] = '\0';
    for (size_t i = 0; i < kBuiltInWriterCount; ++i) {
        std::unique_ptr<ILogWriter>& pWriter = m_builtInWriters[i];
        if (!(m_config.dwWriterMask & kBuiltInWriterKinds[i])) {
            pWriter.reset();
        } else if (!pWriter) {
            pWriter.reset(
                CreateLogWriter(GetLogWriterFactory(), kBuiltInWriterKinds[i], &m_config));
        }
    }
}

void Logger::GetConfig(LogConfig* pConfig) {
    WAutoLock lock(&m_writersLock);
    *pConfig = m_config;
}

std::string Logger::GetName() {
    WAutoLock lock(&m_writersLock);
    return m_config.szName;
}

template <typename Action>
void Logger::ForEachWriter(Action&& action) {
    WAutoLock lock(&m_writersLock);
    for (const std::unique_ptr<ILogWriter>& pWriter : m_builtInWriters) {
        if (pWriter) action(*pWriter);
    }
    for (ILogWriter* pWriter : m_addedWriters) {
        action(*pWriter);
    }
}

DWORD Logger::ThreadProc() {
    const HANDLE handles[] = {m_backlog->filled.GetHandle(), GetStopEvent()};
    uint64_t nLastFlushTick = GetTickCount64();
    while (!IsStopRequested()) {
        const auto nSinceFlush = static_cast<int64_t>(GetTickCount64() - nLastFlushTick);
        const auto dwTimeout =
            static_cast<DWORD>(std::max(kFlushIntervalMs - nSinceFlush, kPauseBeforeFlushMs));
        if (WaitForMultipleObjects(std::size(handles), handles, FALSE, dwTimeout) == WAIT_TIMEOUT) {
            FlushWriters();
            nLastFlushTick = GetTickCount64();
        }
        WriteQueued();
    }
    WriteQueued();
    return 0;
}

void Logger::WriteQueued() {
    while (LogMessageInfo* pRecord = m_backlog->queue.PopMsg()) {
        if (pRecord->IsFlushRequest()) {
            FlushWriters();
        } else {
            ForEachWriter([pRecord](ILogWriter& writer) {
                writer.Write(pRecord->szText, pRecord->dwLength, pRecord->nLevel);
            });
        }
        Retire(pRecord);
    }
}

void Logger::FlushWriters() {
    ForEachWriter([](ILogWriter& writer) { writer.Flush(); });
}

}  // namespace Palvane
