// The logging library's way to the operating system: one table, which a test may replace.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Palvane {

// Any thread may call any entry. Paths are wide, because not every name that a folder holds
// survives the ANSI code page.
struct LogPlatformApi {
    // Since 1970-01-01 00:00 UTC.
    uint64_t (*GetTimeMs)();
    // Returns pLocal.
    tm* (*LocalTime)(const time_t* pSeconds, tm* pLocal);
    // What follows the last separator of either kind.
    const char* (*BaseName)(const char* pszPath);
    uint32_t (*GetThreadId)();
    // As platform::FormatV.
    int (*FormatV)(char* pBuffer, size_t nCount, const char* pszFormat, va_list args);
    int (*FormatWV)(wchar_t* pBuffer, size_t nCount, const wchar_t* pszFormat, va_list args);
    // The executable's folder, with a trailing separator.
    std::wstring (*GetModuleDir)();
    // Always true.
    bool (*IsAvailable)();
    // Replaces the list by the names of the sub-folders that are neither hidden nor the system's.
    void (*ListSubDirs)(const wchar_t* pszFolder, std::vector<std::wstring>* pNames);
    // As VIDIZAVO::DeleteDirectory; what cannot be removed stays.
    void (*RemoveDirTree)(const wchar_t* pszPath);
    void (*SleepMs)(uint32_t dwMilliseconds);
};

extern const LogPlatformApi kSystemLogPlatform;

// The current table: null until one is set. A table must outlive every use that is made of it.
const LogPlatformApi* GetLogPlatform();
void SetLogPlatform(const LogPlatformApi* pApi);

// The system time, as seconds since 1970 and microseconds within the second. Returns 0.
int GetTimeOfDay(uint64_t* pnSeconds, uint32_t* pdwMicroseconds);

}  // namespace Palvane
