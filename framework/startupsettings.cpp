#include "framework/startupsettings.h"

#include "baselib/dllmodule.h"
#include "baselib/moduleutil.h"
#include "baselib/textutil.h"
#include "framework/logconfigfile.h"
#include "kestrum/logging.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

constexpr int32_t kServerKeepDays = 30;
constexpr int32_t kClientKeepDays = 7;
constexpr size_t kMaxFolderListLength = 2047;

std::string ToAnsiPath(const wchar_t* pszPath) {
    char szPath[MAX_PATH] = {};
    VIDIZAVO::UnicodeToAnsi(pszPath, szPath, MAX_PATH);
    return szPath;
}

std::string LibraryName() {
    wchar_t szName[MAX_PATH] = L"Kestrum";
    VIDIZAVO::GetModuleName(g_hDllModule, szName, MAX_PATH);
    return ToAnsiPath(szName);
}

// Log files are opened and swept on other threads, also while a component folder is the current
// directory. A relative folder stays relative only where a logger could not hold the full path.
std::wstring PinLogFolder(const wchar_t* pszLogDir) {
    if (!pszLogDir || !*pszLogDir) return {};
    const std::wstring full = platform::AbsolutePath(pszLogDir);
    const std::string ansi = platform::WideToAnsi(full);
    const bool bFits =
        platform::WithSeparator(ansi).size() < sizeof(Palvane::LogConfig::szDirectory);
    return !full.empty() && bFits && platform::AnsiToWide(ansi) == full ? full : pszLogDir;
}

int32_t DefaultKeepDays(bool bRunServer) {
    return bRunServer ? kServerKeepDays : kClientKeepDays;
}

}  // namespace

LogSettings::LogSettings(bool bRunServer, const wchar_t* pszLogDir, int32_t nHostKeepDays)
    : loggerName(LibraryName()),
      configPath(platform::WideToAnsi(VIDIZAVO::GetModuleFolder(nullptr)) + kLogConfigFileName),
      folder(PinLogFolder(pszLogDir)),
      ansiFolder(ToAnsiPath(folder.c_str())),
      nKeepDays(nHostKeepDays != 0 ? nHostKeepDays : DefaultKeepDays(bRunServer)) {}

std::vector<std::wstring> SplitComponentFolders(std::wstring_view list) {
    if (list.size() > kMaxFolderListLength) {
        const size_t nLastEnd = list.rfind(L';', kMaxFolderListLength);
        list = list.substr(0, nLastEnd == std::wstring_view::npos ? 0 : nLastEnd);
    }
    const std::vector<std::wstring_view> folders = VIDIZAVO::SplitText(list, L';');
    return {folders.begin(), folders.end()};
}
