#include "platform/linux/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/linux/handles.h"
#include "platform/linux/nativefile.h"
#include "platform/path.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Empty on failure.
fs::path ExecutablePath() {
    std::error_code error;
    std::string path = fs::read_symlink("/proc/self/exe", error);
    // The kernel's note on a program that was replaced while it runs.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
}

// Empty on failure.
fs::path Absolute(const fs::path& path) {
    std::error_code error;
    return fs::absolute(path, error);
}

// The loader remembers the path as given, so a relative one would not outlast a change of the
// current directory. A bare name is looked for beside the executable, then by the loader's rules.
fs::path Locate(const fs::path& path) {
    if (path.empty() || path.has_parent_path()) return Absolute(path);
    const fs::path beside = ExecutablePath().replace_filename(path);
    return access(beside.c_str(), F_OK) == 0 ? beside : path;
}

const link_map* LinkMapOf(HMODULE hModule) {
    link_map* pMap = nullptr;
    return hModule && dlinfo(hModule, RTLD_DI_LINKMAP, &pMap) == 0 ? pMap : nullptr;
}

const link_map* LinkMapAt(const void* pAddress) {
    Dl_info info;
    void* pMap = nullptr;
    dladdr1(pAddress, &info, &pMap, RTLD_DL_LINKMAP);
    return static_cast<const link_map*>(pMap);
}

fs::path PathOf(HMODULE hModule) {
    const link_map* pMap = LinkMapOf(hModule);
    if (hModule && !pMap) return {};
    return pMap && *pMap->l_name ? Absolute(pMap->l_name) : ExecutablePath();
}

bool IsDebuggerAttached() {
    constexpr std::string_view kField = "TracerPid:\t";
    // Longer than any line up to that field; a longer one is read in pieces.
    constexpr int kLineSize = 128;
    // Not a stream, which cannot be opened close-on-exec.
    const std::unique_ptr<FILE, int (*)(FILE*)> status(fopen("/proc/self/status", "re"), fclose);
    char szLine[kLineSize];
    while (status && fgets(szLine, sizeof(szLine), status.get())) {
        if (std::string_view(szLine).starts_with(kField)) return szLine[kField.size()] != '0';
    }
    return false;
}

}  // namespace

std::wstring platform::AbsolutePath(const wchar_t* pszPath) {
    return FromNativePath(Absolute(ToNativePath(pszPath)).native());
}

HMODULE platform::ModuleAt(const void* pAddress) {
    const link_map* pMap = LinkMapAt(pAddress);
    void* pModule = pMap ? dlopen(pMap->l_name, RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (pModule) dlclose(pModule);
    return static_cast<HMODULE>(pModule);
}

HMODULE LoadLibraryW(const wchar_t* pszPath) {
    const fs::path path = Locate(ToNativePath(pszPath));
    // To dlopen, an empty path is the executable.
    void* pModule = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pModule) return static_cast<HMODULE>(pModule);
    const bool bExists = path.is_absolute() && access(path.c_str(), F_OK) == 0;
    return Fail<HMODULE>(bExists ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
}

FARPROC GetProcAddress(HMODULE hModule, const char* pszName) {
    void* pSymbol = hModule && pszName ? dlsym(hModule, pszName) : nullptr;
    if (!pSymbol || LinkMapAt(pSymbol) != LinkMapOf(hModule)) {
        return Fail<FARPROC>(ERROR_PROC_NOT_FOUND);
    }
    return reinterpret_cast<FARPROC>(pSymbol);
}

BOOL FreeLibrary(HMODULE hModule) {
    return hModule && dlclose(hModule) == 0 ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

DWORD GetModuleFileNameW(HMODULE hModule, wchar_t* pszPath, DWORD dwSize) {
    if (dwSize == 0) return Fail<DWORD>(ERROR_INSUFFICIENT_BUFFER);
    const std::wstring path = FromNativePath(PathOf(hModule).native());
    if (path.empty()) return Fail<DWORD>(ERROR_MOD_NOT_FOUND);
    pszPath[path.copy(pszPath, dwSize - 1)] = L'\0';
    return path.size() < dwSize ? path.size() : Fail(ERROR_INSUFFICIENT_BUFFER, dwSize);
}

void OutputDebugStringA(const char* pszText) {
    if (pszText && IsDebuggerAttached()) WriteAll(STDERR_FILENO, pszText);
}
