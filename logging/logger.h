// One named log channel: a queue of finished lines and the thread that hands them to the writers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/simplemsgqueue.h"
#include "baselib/welementallocator.h"
#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "kestrum/logging.h"

namespace Palvane {

// Start and Stop belong to the owner, one at a time. Everything else is safe from any thread, also
// during Stop, but not during Start.
class ILogger {
public:
    // False when there is no writer thread; every line is then dropped.
    virtual bool Start(ILogMgr* pOwner, int nId, const LogConfig* pConfig) = 0;
    // Writes what is queued, then forgets the id, the configuration and all writers.
    virtual void Stop() = 0;

    // The writer stays the caller's. Both wait for the line that is being written, and return false
    // when they change nothing.
    virtual bool AddWriter(ILogWriter* pWriter) = 0;
    virtual bool RemoveWriter(ILogWriter* pWriter) = 0;

    // From ERROR up it returns when the line has been written. A full queue drops the line at once.
    virtual void Write(const char* pszText, uint32_t dwLength, int nLevel) = 0;

    virtual void SetId(int nId) = 0;
    // Creates and deletes built-in writers to match the mask. One that stays keeps its settings.
    virtual void SetConfig(const LogConfig* pConfig) = 0;
    virtual void GetConfig(LogConfig* pConfig) = 0;
    virtual int GetId() = 0;
    virtual std::string GetName() = 0;

    // Queued like an ERROR line: returns when the writers have been flushed.
    virtual void Flush() = 0;

protected:
    ~ILogger() = default;
};

class Logger final : public ILogger, private VIDIZAVO::WThread {
public:
    static constexpr uint32_t kMaxLineLength = 4095;
    static constexpr uint32_t kQueueCapacity = 10000;

    Logger() = default;
    ~Logger() override { Stop(); }

    bool Start(ILogMgr* pOwner, int nId, const LogConfig* pConfig) override;
    void Stop() override;
    bool AddWriter(ILogWriter* pWriter) override;
    bool RemoveWriter(ILogWriter* pWriter) override;
    void Write(const char* pszText, uint32_t dwLength, int nLevel) override;
    void SetId(int nId) override { m_nId = nId; }
    void SetConfig(const LogConfig* pConfig) override;
    void GetConfig(LogConfig* pConfig) override;
    int GetId() override { return m_nId; }
    std::string GetName() override;
    void Flush() override;

    // Frees the queue and its records, which a backlog may have grown to 40 MB. Only after Stop,
    // and when no thread can be inside Write any more.
    void FreeBacklog() { m_backlog.reset(); }

private:
    static constexpr uint32_t kRecordGrowCount = 100;
    static constexpr size_t kBuiltInWriterCount = 3;

    struct LogMessageInfo {
        void Fill(std::string_view text, int nLineLevel, VIDIZAVO::WSemaphore* pWaiter);
        // Lets the waiting caller go, if there is one.
        void Signal();
        bool IsFlushRequest() const { return dwLength == 0 && nLevel >= LOG_LEVEL_ERROR; }

        // The text comes last, so that a short line touches little memory.
        uint32_t dwLength;
        int nLevel;
        VIDIZAVO::WSemaphore* pDone;
        char szText[kMaxLineLength + 1];
    };

    struct Backlog {
        VIDIZAVO::WElementAllocator<LogMessageInfo> pool{kRecordGrowCount};
        VIDIZAVO::SimpleMsgQueue<LogMessageInfo> queue{kQueueCapacity};
        // Set only by the push that finds the queue empty, so a burst costs no system calls.
        VIDIZAVO::WEvent filled{VIDIZAVO::WEvent::kAutoReset};
    };

    bool Enqueue(std::string_view text, int nLevel, VIDIZAVO::WSemaphore* pDone);
    void Retire(LogMessageInfo* pRecord);

    DWORD ThreadProc() override;
    void WriteQueued();
    void FlushWriters();
    template <typename Action>
    void ForEachWriter(Action&& action);

    std::atomic<int> m_nId = 0;
    std::atomic<bool> m_bRunning = false;
    std::unique_ptr<Backlog> m_backlog;  // From Start to FreeBacklog.

    VIDIZAVO::WLock m_writersLock;
    LogConfig m_config;                       // Guarded by m_writersLock.
    std::vector<ILogWriter*> m_addedWriters;  // Guarded by m_writersLock.
    // Guarded by m_writersLock. File, console, debugger.
    std::array<std::unique_ptr<ILogWriter>, kBuiltInWriterCount> m_builtInWriters;
};

}  // namespace Palvane
