#include "logging/filelogwriter.h"

#include "baselib/textutil.h"
#include "logging/logplatform.h"
#include "logging/logtime.h"
#include "platform/network.h"
#include "platform/path.h"
#include "platform/text.h"

namespace Palvane {
namespace {

constexpr size_t kMaxScrambledBytes = 4096;

std::wstring WideTextOf(std::span<const char> field) {
    return platform::AnsiToWide(VIDIZAVO::TextOfField(field));
}

}  // namespace

int CPFileLogWriter::Write(const char* pszText, uint32_t dwLength, int /*nLevel*/) {
    CheckDate();
    RotateIfNeeded();
    if (!IsOpen()) return -1;

    const bool bScramble = static_cast<uint8_t>(m_config.bScramble) != 0;
    const uint32_t dwWritten =
        bScramble ? WriteScrambled(pszText, dwLength) : WriteBytes(pszText, dwLength);
    m_dwBytesWritten += dwWritten;
    return static_cast<int>(dwWritten);
}

void CPFileLogWriter::Flush() {
    if (IsOpen()) FlushFile();
}

void CPFileLogWriter::RotateIfNeeded() {
    if (m_dwBytesWritten >= VIDIZAVO::kLogFileSizeLimit) StartNewFile();
}

void CPFileLogWriter::CheckDate() {
    const time_t second = CurrentSecond();
    if (IsOpen() && second == m_checkedSecond) return;

    const std::chrono::sys_days day = LocalDayAt(second);
    if (!IsOpen() || day != m_day) StartNewFile();
    m_checkedSecond = second;
    m_day = day;
}

void CPFileLogWriter::StartNewFile() {
    Close();
    m_dwBytesWritten = 0;
    Open();
}

uint32_t CPFileLogWriter::WriteScrambled(const char* pszText, uint32_t dwLength) {
    char copy[kMaxScrambledBytes];
    const size_t nSize = std::string_view(pszText, dwLength).copy(copy, sizeof(copy));
    VIDIZAVO::ScrambleLog({copy, nSize});
    return WriteBytes(copy, static_cast<uint32_t>(nSize));
}

void WinFileLogWriter::Open() {
    if (IsOpen()) return;
    const std::wstring host = platform::AnsiToWide(platform::HostName().value_or(""));
    m_file.OpenDated(LogFolderOf(Config()), WideTextOf(Config().szName) + L'-' + host,
                     LocalTimeAt(CurrentSecond()));
}

uint32_t WinFileLogWriter::WriteBytes(const char* pBytes, uint32_t dwCount) {
    return m_file.Write({pBytes, dwCount}, /*bScramble=*/false);
}

std::wstring LogFolderOf(const LogConfig& config) {
    std::wstring folder = WideTextOf(config.szDirectory);
    if (folder.empty()) folder = GetLogPlatform()->GetModuleDir() + VIDIZAVO::kLogFolderName;
    return platform::WithSeparator(folder);
}

}  // namespace Palvane
