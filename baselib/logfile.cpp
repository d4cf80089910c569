#include "baselib/logfile.h"

#include <cwchar>

#include "baselib/moduleutil.h"
#include "platform/format.h"
#include "platform/path.h"

namespace VIDIZAVO {
namespace {

constexpr size_t kScrambleChunkSize = 4096;

// For one logger within one second. Only there so that the search ends.
constexpr int kMaxFileNames = 10000;

// As the decimal number yyyymmdd, which is never 0.
uint32_t DateOf(const SYSTEMTIME& time) {
    return (time.wYear * 100 + time.wMonth) * 100 + time.wDay;
}

// A folder that cannot be made shows when the file is opened.
std::wstring CreateDatedFolder(std::wstring_view root, const SYSTEMTIME& now) {
    std::wstring folder = platform::WithSeparator(root);
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += platform::Format(L"%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    CreateDirectoryW(folder.c_str(), nullptr);
    return platform::WithSeparator(folder);
}

std::wstring NameEnding(int nNamesTaken) {
    std::wstring ending;
    if (nNamesTaken > 0) {
        ending += L'-';
        ending += platform::StemOf(platform::ModuleFileName(nullptr));
    }
    if (nNamesTaken > 1) ending += platform::Format(L"-%d", nNamesTaken);
    return ending + L".log";
}

}  // namespace

void ScrambleLog(std::span<char> bytes) {
    for (char& ch : bytes) {
        ch = static_cast<char>(ch ^ kLogScrambleByte);
    }
}

std::wstring DefaultLogFolder() {
    return platform::WithSeparator(GetModuleFolder(nullptr) + kLogFolderName);
}

std::optional<std::chrono::sys_days> ParseDatedFolder(const std::wstring& name) {
    constexpr int kDateFields = 3;
    int nYear = 0;
    int nMonth = 0;
    int nDay = 0;
    if (std::swscanf(name.c_str(), L"%4d-%2d-%2d", &nYear, &nMonth, &nDay) != kDateFields ||
        nYear <= 0 || nMonth <= 0 || nDay <= 0) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date = std::chrono::year(nYear) / nMonth / nDay;
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string TimeStampLine(const SYSTEMTIME& time) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return platform::Format("%s %s %2d %02d:%02d:%02d %04d\r\n", kDays[time.wDayOfWeek],
                            kMonths[time.wMonth - 1], time.wDay, time.wHour, time.wMinute,
                            time.wSecond, time.wYear);
}

void ExpandFinalLineFeed(std::string& text) {
    if (!text.ends_with('\n')) return;
    text.back() = '\r';
    text += '\n';
}

bool LogFile::OpenDated(std::wstring_view root, std::wstring_view name, const SYSTEMTIME& now) {
    std::wstring stem = CreateDatedFolder(root, now);
    stem += name;
    stem += platform::Format(L"-%02d-%02d-%02d", now.wHour, now.wMinute, now.wSecond);
    for (int nNamesTaken = 0; nNamesTaken < kMaxFileNames; ++nNamesTaken) {
        // Testing and creating in one call, since another process may want the same name.
        if (Open(stem + NameEnding(nNamesTaken), CREATE_NEW)) {
            m_dwDate = DateOf(now);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return false;
}

bool LogFile::OpenEmpty(const std::wstring& path) {
    return Open(path, CREATE_ALWAYS);
}

bool LogFile::Open(const std::wstring& path, DWORD dwDisposition) {
    Close();
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, dwDisposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) m_file.reset(hFile);
    return IsOpen();
}

void LogFile::Close() {
    m_file.reset();
    m_nBytesWritten = 0;
    m_dwDate = 0;
}

uint32_t LogFile::Write(std::string_view text, bool bScramble) {
    if (!IsOpen()) return 0;
    if (!bScramble) return WriteBytes(text);

    char chunk[kScrambleChunkSize];
    uint32_t dwTotal = 0;
    while (dwTotal < text.size()) {
        const size_t nSize = text.copy(chunk, sizeof(chunk), dwTotal);
        ScrambleLog({chunk, nSize});
        const uint32_t dwWritten = WriteBytes({chunk, nSize});
        dwTotal += dwWritten;
        if (dwWritten < nSize) break;
    }
    return dwTotal;
}

uint32_t LogFile::WriteBytes(std::string_view bytes) {
    DWORD dwWritten = 0;
    WriteFile(m_file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &dwWritten, nullptr);
    m_nBytesWritten += dwWritten;
    return dwWritten;
}

void LogFile::Flush() {
    if (IsOpen()) FlushFileBuffers(m_file.get());
}

bool LogFile::IsOutdated(const SYSTEMTIME& now) const {
    return m_dwDate != 0 && m_dwDate != DateOf(now);
}

}  // namespace VIDIZAVO
