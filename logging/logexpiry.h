#pragma once

#include <string>

namespace Palvane {

// Removes the dated folders that are at least nKeepDays local calendar days old from a root that
// ends in a separator. 0 or less keeps them all. What cannot be removed is left without a report.
void RemoveExpiredFolders(const std::wstring& root, int nKeepDays);

}  // namespace Palvane
