#include "logging/logplatform.h"

#include <atomic>
#include <mutex>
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

// The runtime converts under a process-wide lock, so the result is kept for the second that it
// stands for. One copy serves every thread: a library that a host loads at run time gets
// thread-local storage from the heap, on each thread's first use.
tm* LocalTime(const time_t* pSeconds, tm* pLocal) {
    struct Conversion {
        std::mutex lock;
        bool bKnown = false;  // Guarded by lock.
        time_t seconds = 0;   // Guarded by lock.
        tm local = {};        // Guarded by lock.
    };
    static Conversion last;
    const std::lock_guard guard(last.lock);
    if (!last.bKnown || last.seconds != *pSeconds) {
        last.local = platform::ToLocalTime(*pSeconds);
        last.seconds = *pSeconds;
        last.bKnown = true;
    }
    *pLocal = last.local;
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
