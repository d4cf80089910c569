#include "baselib/logoutputs.h"

#include "platform/console.h"

namespace VIDIZAVO {
namespace {

SYSTEMTIME LocalNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now;
}

}  // namespace

void LogOutputs::SetMode(int nMode) {
    if (!(nMode & WLOG_MODE_FILE)) m_file.Close();
    if (nMode & ~m_nMode & WLOG_MODE_CONSOLE) platform::EnsureConsole();
    m_nMode = nMode;
}

void LogOutputs::OpenFile() {
    OpenFile(LocalNow());
}

void LogOutputs::WriteMessage(const std::string& text) {
    // The clock is read under the logger's lock, so a waiting thread cannot bring back yesterday.
    const SYSTEMTIME now = LocalNow();
    if (std::string timeStamp = TimeStampLine(now); timeStamp != m_lastTimeStamp) {
        if (m_file.IsOutdated(now)) OpenFile(now);
        m_lastTimeStamp = std::move(timeStamp);
        Write(m_lastTimeStamp, now);
    }
    Write(text, now);
}

void LogOutputs::OpenFile(const SYSTEMTIME& now) {
    if (!m_opener(m_file, now)) m_nMode = (m_nMode & ~WLOG_MODE_FILE) | WLOG_MODE_DEBUGGER;
}

void LogOutputs::Write(const std::string& text, const SYSTEMTIME& now) {
    // First, so that the debugger gets this text when the next file cannot be opened.
    if ((m_nMode & WLOG_MODE_FILE) && m_file.IsOpen() && m_file.BytesWritten() >= m_dwMaxSize) {
        OpenFile(now);
    }
    if (m_nMode & WLOG_MODE_DEBUGGER) OutputDebugStringA(text.c_str());
    if (m_nMode & WLOG_MODE_CONSOLE) platform::WriteToConsole(text);
    if (m_nMode & WLOG_MODE_FILE) m_file.Write(text, m_bScramble);
}

}  // namespace VIDIZAVO
