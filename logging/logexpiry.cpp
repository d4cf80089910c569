#include "logging/logexpiry.h"

#include <chrono>
#include <ratio>
#include <vector>

#include "baselib/logfile.h"
#include "logging/logplatform.h"

namespace Palvane {
namespace {

std::chrono::sys_days LocalToday(const LogPlatformApi& api) {
    constexpr int kTmBaseYear = 1900;
    const auto now = static_cast<time_t>(api.GetTimeMs() / std::milli::den);
    tm local;
    api.LocalTime(&now, &local);
    return std::chrono::year(local.tm_year + kTmBaseYear) / (local.tm_mon + 1) / local.tm_mday;
}

}  // namespace

void RemoveExpiredFolders(const std::wstring& root, int nKeepDays) {
    if (nKeepDays <= 0) return;
    const LogPlatformApi& api = *GetLogPlatform();
    const std::chrono::sys_days today = LocalToday(api);
    std::vector<std::wstring> names;
    api.ListSubDirs(root.c_str(), &names);
    for (const std::wstring& name : names) {
        const auto day = VIDIZAVO::ParseDatedFolder(name);
        if (day && (today - *day).count() >= nKeepDays) api.RemoveDirTree((root + name).c_str());
    }
}

}  // namespace Palvane
