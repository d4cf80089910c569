// Named loggers, each with a queue and a writer thread of its own, and the statement that writes
// one line to them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace Palvane {

// A statement is written when its level is at least its logger's. For ERROR and FATAL the caller
// waits until the line has been written.
enum LogLevel : int {
    LOG_LEVEL_DEBUG = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_WARNING = 3,
    LOG_LEVEL_ERROR = 4,
    LOG_LEVEL_FATAL = 5,
};

enum LogWriterMask : uint32_t {
    LOG_WRITER_FILE = 0x1,
    LOG_WRITER_CONSOLE = 0x2,
    LOG_WRITER_DEBUGGER = 0x4,
};

struct LogConfig {
    // Holds the dated folders and ends in a separator. Empty: "log" beside the executable.
    char szDirectory[256] = {};
    // Also the first part of the logger's file names.
    char szName[64] = {};
    uint32_t dwWriterMask = LOG_WRITER_FILE;
    // Whether the file's bytes are scrambled; only the lowest byte counts.
    uint32_t bScramble = 0;
};

// Receives finished lines on a logger's writer thread, one call at a time for each logger. It must
// not log ERROR or FATAL through that logger, which would wait for itself, nor flush, create or
// destroy loggers, nor add or remove writers.
class ILogWriter {
public:
    virtual ~ILogWriter() = default;

    // The text is terminated. Returns the bytes written, or -1; nobody depends on it.
    virtual int Write(const char* pszText, uint32_t dwLength, int nLevel) = 0;
    virtual void Flush() = 0;
};

class IPrintableObject {
public:
    virtual ~IPrintableObject() = default;

    // Valid until the object changes or ends.
    virtual const char* Print() const = 0;
};

class LogStream;  // kestrum/logstream.h

// One line in the making, used on one thread. Deleting it writes the line. Text that does not fit
// in a line of 4095 bytes is cut.
//
// Formats are printf's, with the Windows rules on every system and in every locale:
//   %s %c     text of the format's own width      %S %C          text of the other width
//   %hs       narrow text                         %ws %ls        wide text
//   %ld %lu   32 bits, like DWORD and LONG        %I64d %lld     64 bits
//   %Iu %zu   pointer-sized                       %p             all hex digits, upper case, no 0x
// So in Printf %s is narrow text and in PrintfW wide text. Narrow text is in the ANSI code page,
// which is UTF-8 on Linux. A null text prints as "(null)". %n skips its argument and stores
// nothing; an unknown conversion is copied as it stands. The format is never null.
class ILogMessage {
public:
    virtual ~ILogMessage() = default;

    virtual void Append(const IPrintableObject& object) = 0;
    // Written as UTF-8.
    virtual void PrintfW(const wchar_t* pszFormat, va_list args) = 0;
    virtual void Printf(const char* pszFormat, va_list args) = 0;
    // Owned by the message.
    virtual LogStream* GetStream() = 0;
};

// The process's loggers. Any thread may call any operation until the framework is released.
class ILogMgr {
public:
    // The logger's id, or 0. A name that is registered gives that logger's id and changes nothing.
    virtual int CreateLogger(const LogConfig* pConfig, int nLevel) = 0;
    // Writes what is queued first. The writers added under its name stay registered.
    virtual void DestroyLogger(int nId) = 0;

    // The writer serves every logger of that name, present or future, and stays the caller's: it
    // may be deleted once it has been removed.
    virtual bool AddLogWriter(const char* pszName, ILogWriter* pWriter) = 0;
    virtual bool AddLogWriter(int nId, ILogWriter* pWriter) = 0;
    virtual bool RemoveLogWriter(const char* pszName, ILogWriter* pWriter) = 0;
    virtual bool RemoveLogWriter(int nId, ILogWriter* pWriter) = 0;

    // Queues a finished line, whatever the logger's level. An unknown id or a full queue drops it.
    virtual void WriteLog(int nId, const char* pszText, uint32_t dwLength, int nLevel) = 0;

    virtual void SetLogLevel(int nId, int nLevel) = 0;
    // FATAL for an unknown id.
    virtual int GetLogLevel(int nId) = 0;

    // Dated folders of at least this age are removed, now and hourly; 0 or less keeps them all.
    virtual void SetLogKeepDays(int nDays) = 0;

    // Does not look at the logger's level. The caller deletes the message.
    virtual ILogMessage* CreateLogMessage(int nId, int nLevel, const char* pszFile, int nLine) = 0;

    // Up to 511 characters that begin every line.
    virtual void SetLogPrefix(const char* pszPrefix) = 0;
    // Also for every logger that is created later.
    virtual void SetAllLogLevel(int nLevel) = 0;
    // Returns when every logger's writers have been flushed. A full queue skips its logger.
    virtual void FlushAllLoggers() = 0;

protected:
    ~ILogMgr() = default;
};

// Owns the message of one statement, which may be null, and writes it on leaving the scope.
class ScopedLogMessage {
public:
    explicit ScopedLogMessage(ILogMessage* pMessage) : m_pMessage(pMessage) {}

    void Printf(const char* pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        if (m_pMessage) m_pMessage->Printf(pszFormat, args);
        va_end(args);
    }

    void PrintfW(const wchar_t* pszFormat, ...) {
        va_list args;
        va_start(args, pszFormat);
        if (m_pMessage) m_pMessage->PrintfW(pszFormat, args);
        va_end(args);
    }

    // Narrow or wide, by the format. Only numbers and pointers survive a variable argument list.
    template <typename Char, typename... Args>
    void Format(const Char* pszFormat, Args... args) {
        static_assert((std::is_scalar_v<Args> && ...));
        if constexpr (std::is_same_v<Char, wchar_t>) {
            PrintfW(pszFormat, args...);
        } else {
            Printf(pszFormat, args...);
        }
    }

private:
    std::unique_ptr<ILogMessage> m_pMessage;
};

}  // namespace Palvane

// Writes one line, narrow or wide. The text's arguments are evaluated only when the line is
// written; with a null manager or the id 0 it never is.
#define KESTRUM_LOG(pLogMgr, nLoggerId, nLevel, ...)                                              \
    do {                                                                                          \
        Palvane::ILogMgr* const pMgr_ = (pLogMgr);                                                \
        const int nId_ = (nLoggerId);                                                             \
        const int nLevel_ = (nLevel);                                                             \
        if (pMgr_ && nId_ != 0 && pMgr_->GetLogLevel(nId_) <= nLevel_) {                          \
            Palvane::ScopedLogMessage(pMgr_->CreateLogMessage(nId_, nLevel_, __FILE__, __LINE__)) \
                .Format(__VA_ARGS__);                                                             \
        }                                                                                         \
    } while (false)
