#pragma once

#include <optional>
#include <string_view>

#include "kestrum/logging.h"
#include "kestrum/logstream.h"

namespace Palvane {

// Builds "<prefix> 09:05:03.007 I 4242 udpsock.cpp 118] <text>\r\n" within itself and hands it to
// its owner when it ends. Needs a current LogPlatformApi. Used on one thread.
class LogMessage final : public ILogMessage {
public:
    // Without an owner the line is dropped. A level that does not exist shows as '?'.
    LogMessage(ILogMgr* pOwner, int nId, int nLevel, std::string_view prefix, const char* pszFile,
               int nLine);
    ~LogMessage() override;
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    void Append(const IPrintableObject& object) override;
    void PrintfW(const wchar_t* pszFormat, va_list args) override;
    void Printf(const char* pszFormat, va_list args) override;
    LogStream* GetStream() override;

private:
    // The most characters that one format may give, the terminator included.
    size_t FormatLimit() const { return LogLine::kCapacity - m_nHeaderLength; }

    ILogMgr* const m_pOwner;
    const int m_nId;
    const int m_nLevel;
    size_t m_nHeaderLength = 0;
    LogLine m_line;
    // Made on demand: that costs more than the rest of a statement.
    std::optional<LogStream> m_stream;
};

}  // namespace Palvane
