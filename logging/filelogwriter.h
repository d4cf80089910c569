// The writer of a logger's files. Not thread-safe: the logger's writers lock guards it. Needs a
// current LogPlatformApi.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "baselib/logfile.h"
#include "kestrum/logging.h"

namespace Palvane {

// Decides when a file begins: at the first line, at the first line of a local day, and once the
// file has reached kLogFileSizeLimit.
class CPFileLogWriter : public ILogWriter {
public:
    explicit CPFileLogWriter(const LogConfig& config) : m_config(config) {}

    // -1 when no file can be opened: the line is lost, and the next one tries again. Of a text
    // that is scrambled, at most a line's 4096 bytes are written.
    int Write(const char* pszText, uint32_t dwLength, int nLevel) override;
    void Flush() override;

protected:
    // Does nothing while a file is open.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Returns the number of bytes written.
    virtual uint32_t WriteBytes(const char* pBytes, uint32_t dwCount) = 0;
    virtual bool IsOpen() const = 0;
    virtual void FlushFile() = 0;

    virtual void RotateIfNeeded();
    virtual void CheckDate();

    const LogConfig& Config() const { return m_config; }

private:
    void StartNewFile();
    uint32_t WriteScrambled(const char* pszText, uint32_t dwLength);

    const LogConfig m_config;
    uint32_t m_dwBytesWritten = 0;
    // These two mean something only while a file is open.
    time_t m_checkedSecond = 0;
    std::chrono::sys_days m_day;
};

// Writes "<directory>/2024-05-08/<logger>-<host>-09-05-03.log", and never to a file that exists.
class WinFileLogWriter final : public CPFileLogWriter {
public:
    using CPFileLogWriter::CPFileLogWriter;

private:
    void Open() override;
    void Close() override { m_file.Close(); }
    uint32_t WriteBytes(const char* pBytes, uint32_t dwCount) override;
    bool IsOpen() const override { return m_file.IsOpen(); }
    void FlushFile() override { m_file.Flush(); }

    VIDIZAVO::LogFile m_file;
};

// The folder that holds a logger's dated folders, with a trailing separator.
std::wstring LogFolderOf(const LogConfig& config);

}  // namespace Palvane
