#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

namespace Palvane {

// Those of the names that are dated folders at least nKeepDays calendar days before today, in the
// order given. None while nKeepDays is 0 or less.
std::vector<std::wstring> ExpiredFolders(std::span<const std::wstring> names,
                                         std::chrono::sys_days today, int nKeepDays);

// Removes the dated folders that are at least nKeepDays local calendar days old from a root that
// ends in a separator. 0 or less keeps them all. What cannot be removed is left without a report.
void RemoveExpiredFolders(const std::wstring& root, int nKeepDays);

}  // namespace Palvane
