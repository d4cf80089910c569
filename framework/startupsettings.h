// What start-up derives from the host's arguments and from where the modules lie.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LogSettings {
    LogSettings(bool bRunServer, const wchar_t* pszLogDir, int32_t nHostKeepDays);

    std::string loggerName;  // the library's file name, without its extension
    std::string configPath;
    std::wstring folder;     // empty for the default folder
    std::string ansiFolder;  // also empty when it is too long
    int32_t nKeepDays;
};

// The pieces between the semicolons, without empty ones. Only the first 2047 characters count, and
// a folder that does not end within them is left out: what remains of it is another folder.
std::vector<std::wstring> SplitComponentFolders(std::wstring_view list);
