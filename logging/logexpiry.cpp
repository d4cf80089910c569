#include "logging/logexpiry.h"

#include "baselib/logfile.h"
#include "logging/logplatform.h"
#include "logging/logtime.h"

namespace Palvane {

std::vector<std::wstring> ExpiredFolders(std::span<const std::wstring> names,
                                         std::chrono::sys_days today, int nKeepDays) {
    std::vector<std::wstring> expired;
    if (nKeepDays <= 0) return expired;
    for (const std::wstring& name : names) {
        const auto day = VIDIZAVO::ParseDatedFolder(name);
        if (day && (today - *day).count() >= nKeepDays) expired.push_back(name);
    }
    return expired;
}

void RemoveExpiredFolders(const std::wstring& root, int nKeepDays) {
    if (nKeepDays <= 0) return;
    const LogPlatformApi& api = *GetLogPlatform();
    const std::chrono::sys_days today = LocalDayAt(CurrentSecond());
    std::vector<std::wstring> names;
    api.ListSubDirs(root.c_str(), &names);
    for (const std::wstring& name : ExpiredFolders(names, today, nKeepDays)) {
        api.RemoveDirTree((root + name).c_str());
    }
}

}  // namespace Palvane
