#include "logging/logexpiry.h"

#include <chrono>
#include <vector>

#include "baselib/logfile.h"
#include "logging/logplatform.h"
#include "logging/logtime.h"

namespace Palvane {

void RemoveExpiredFolders(const std::wstring& root, int nKeepDays) {
    if (nKeepDays <= 0) return;
    const LogPlatformApi& api = *GetLogPlatform();
    const std::chrono::sys_days today = LocalDayAt(CurrentSecond());
    std::vector<std::wstring> names;
    api.ListSubDirs(root.c_str(), &names);
    for (const std::wstring& name : names) {
        const auto day = VIDIZAVO::ParseDatedFolder(name);
        if (day && (today - *day).count() >= nKeepDays) api.RemoveDirTree((root + name).c_str());
    }
}

}  // namespace Palvane
