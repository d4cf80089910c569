#include "baselib/moduleutil.h"

#include "baselib/textutil.h"
#include "platform/path.h"
#include "platform/system.h"

namespace VIDIZAVO {
namespace {

const wchar_t* CutInto(std::wstring_view text, wchar_t (&szBuffer)[MAX_PATH]) {
    CopyText(text.substr(0, MAX_PATH - 1), szBuffer, MAX_PATH);
    return szBuffer;
}

}  // namespace

std::wstring GetModuleFolder(HMODULE hModule) {
    return std::wstring(platform::FolderOf(platform::ModuleFileName(hModule)));
}

const wchar_t* GetModulePath(HMODULE hModule) {
    thread_local wchar_t szPath[MAX_PATH];
    return CutInto(GetModuleFolder(hModule), szPath);
}

int GetModulePathBuf(HMODULE hModule, wchar_t* pszPath, uint32_t dwSize) {
    return CopyTextCounted(GetModuleFolder(hModule), pszPath, dwSize);
}

BOOL GetModuleName(HMODULE hModule, wchar_t* pszName, uint32_t dwSize) {
    const std::wstring file = platform::ModuleFileName(hModule);
    return !file.empty() && CopyText(platform::StemOf(file), pszName, dwSize);
}

const wchar_t* GetFileVersionString(const wchar_t* pszFile, const wchar_t* pszName) {
    if (!pszFile || !pszName) return nullptr;
    thread_local wchar_t szValue[MAX_PATH];
    const std::optional<std::wstring> value = platform::ReadVersionValue(pszFile, pszName);
    return value ? CutInto(*value, szValue) : nullptr;
}

}  // namespace VIDIZAVO
