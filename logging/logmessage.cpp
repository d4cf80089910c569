#include "logging/logmessage.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <ratio>

#include "logging/logplatform.h"
#include "logging/logtime.h"
#include "platform/text.h"

namespace Palvane {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The clock's fields keep their width: "09:05:03.007".
constexpr int kClockFieldDigits = 2;
constexpr int kMillisecondDigits = 3;

// A wide text that is longer than this in UTF-8 is left out.
constexpr size_t kMaxUtf8Length = LogLine::kBufferSize - 2;

std::string_view LevelLetter(int nLevel) {
    constexpr std::string_view kLetters = "DIWEF";
    if (nLevel < LOG_LEVEL_DEBUG || nLevel > LOG_LEVEL_FATAL) return "?";
    return kLetters.substr(nLevel - LOG_LEVEL_DEBUG, 1);
}

void AppendNumber(LogLine& line, std::string_view separator, int64_t nValue, int nMinDigits = 0) {
    char digits[std::numeric_limits<int64_t>::digits10 + 2];
    char* pEnd = std::to_chars(digits, std::end(digits), nValue).ptr;
    line.Append(separator);
    for (auto nDigits = pEnd - digits; nDigits < nMinDigits; ++nDigits) {
        line.Append("0");
    }
    line.Append({digits, pEnd});
}

void AppendTime(LogLine& line, const LogPlatformApi& api) {
    const uint64_t nNowMs = api.GetTimeMs();
    const SYSTEMTIME local = LocalTimeAt(static_cast<time_t>(nNowMs / std::milli::den));
    AppendNumber(line, " ", local.wHour, kClockFieldDigits);
    AppendNumber(line, ":", local.wMinute, kClockFieldDigits);
    AppendNumber(line, ":", local.wSecond, kClockFieldDigits);
    AppendNumber(line, ".", static_cast<int>(nNowMs % std::milli::den), kMillisecondDigits);
}

void EndLine(LogLine& line) {
    if (line.buffer[line.nLength - 1] == '\n') --line.nLength;
    line.nLength += kLineEnd.copy(line.buffer + line.nLength, kLineEnd.size());
    line.buffer[line.nLength] = '\0';
}

}  // namespace

LogMessage::LogMessage(ILogMgr* pOwner, int nId, int nLevel, std::string_view prefix,
                       const char* pszFile, int nLine)
    : m_pOwner(pOwner), m_nId(nId), m_nLevel(nLevel) {
    const LogPlatformApi& api = *GetLogPlatform();
    m_line.Append(prefix);
    AppendTime(m_line, api);
    m_line.Append(" ");
    m_line.Append(LevelLetter(nLevel));
    AppendNumber(m_line, " ", api.GetThreadId());
    m_line.Append(" ");
    if (pszFile) m_line.Append(api.BaseName(pszFile));
    AppendNumber(m_line, " ", nLine);
    m_line.Append("] ");
    m_nHeaderLength = m_line.nLength;
}

LogMessage::~LogMessage() {
    if (!m_pOwner) return;
    EndLine(m_line);
    m_pOwner->WriteLog(m_nId, m_line.buffer, static_cast<uint32_t>(m_line.nLength), m_nLevel);
}

void LogMessage::Append(const IPrintableObject& object) {
    if (const char* pszText = object.Print()) m_line.Append(pszText);
}

void LogMessage::PrintfW(const wchar_t* pszFormat, va_list args) {
    if (!pszFormat || FormatLimit() == 0) return;
    wchar_t szWide[LogLine::kBufferSize];
    GetLogPlatform()->FormatWV(szWide, FormatLimit(), pszFormat, args);
    char utf8[kMaxUtf8Length];
    m_line.Append(platform::WideToUtf8In(utf8, szWide));
}

void LogMessage::Printf(const char* pszFormat, va_list args) {
    if (!pszFormat || FormatLimit() == 0) return;
    // In place: the terminator may stand where the line's end will.
    char* pszText = m_line.buffer + m_line.nLength;
    const size_t nRoom = LogLine::kCapacity - m_line.nLength + 1;
    GetLogPlatform()->FormatV(pszText, std::min(nRoom, FormatLimit()), pszFormat, args);
    m_line.nLength += std::strlen(pszText);
}

LogStream* LogMessage::GetStream() {
    if (!m_stream) m_stream.emplace(m_line);
    return &*m_stream;
}

}  // namespace Palvane
