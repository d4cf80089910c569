#include "logging/logplatform.h"

#include <atomic>
#include <ratio>
#include <string_view>

#include "baselib/folderutil.h"
#include "baselib/moduleutil.h"
#include "baselib/timeutil.h"
#include "platform/format.h"
#include "platform/localtime.h"

namespace Palvane {
namespace {

std::atomic<const LogPlatformApi*> g_pCurrent = nullptr;

uint64_t GetTimeMs() {
    return VIDIZAVO::GetMicroSecondsSince1970() / std::milli::den;
}

// The runtime converts under a process-wide lock, so a thread asks it once a second at most.
tm* LocalTime(const time_t* pSeconds, tm* pLocal) {
    thread_local bool t_bKnown = false;
    thread_local time_t t_seconds = 0;
    thread_local tm t_local = {};
    if (!t_bKnown || t_seconds != *pSeconds) {
        t_local = platform::ToLocalTime(*pSeconds);
        t_seconds = *pSeconds;
        t_bKnown = true;
    }
    *pLocal = t_local;
    return pLocal;
}

const char* BaseName(const char* pszPath) {
    const size_t nSeparator = std::string_view(pszPath).find_last_of("/\\");
    return nSeparator == std::string_view::npos ? pszPath : pszPath + nSeparator + 1;
}

void ListSubDirs(const wchar_t* pszFolder, std::vector<std::wstring>* pNames) {
    *pNames = VIDIZAVO::ListSubFolders(pszFolder);
}

}  // namespace

constinit const LogPlatformApi kSystemLogPlatform = {
    .GetTimeMs = GetTimeMs,
    .LocalTime = LocalTime,
    .BaseName = BaseName,
    .GetThreadId = []() -> uint32_t { return GetCurrentThreadId(); },
    .FormatV = [](auto... args) { return platform::FormatV(args...); },
    .FormatWV = [](auto... args) { return platform::FormatV(args...); },
    .GetModuleDir = [] { return VIDIZAVO::GetModuleFolder(nullptr); },
    .IsAvailable = [] { return true; },
    .ListSubDirs = ListSubDirs,
    .RemoveDirTree = [](const wchar_t* pszPath) { VIDIZAVO::DeleteDirectory(pszPath); },
    .SleepMs = [](uint32_t dwMilliseconds) { Sleep(dwMilliseconds); },
};

const LogPlatformApi* GetLogPlatform() {
    return g_pCurrent;
}

void SetLogPlatform(const LogPlatformApi* pApi) {
    g_pCurrent = pApi;
}

int GetTimeOfDay(uint64_t* pnSeconds, uint32_t* pdwMicroseconds) {
    const int64_t nNow = VIDIZAVO::GetMicroSecondsSince1970();
    *pnSeconds = nNow / std::micro::den;
    *pdwMicroseconds = nNow % std::micro::den;
    return 0;
}

}  // namespace Palvane
