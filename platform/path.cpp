#include "platform/path.h"

namespace platform {
namespace {

constexpr size_t kLongestPath = 32768;

template <typename Char>
std::basic_string<Char> AppendSeparator(std::basic_string_view<Char> folder) {
    std::basic_string<Char> result(folder);
    if (!result.empty() && !IsPathSeparator(result.back())) result += kPathSeparator;
    return result;
}

}  // namespace

std::string WithSeparator(std::string_view folder) {
    return AppendSeparator(folder);
}

std::wstring WithSeparator(std::wstring_view folder) {
    return AppendSeparator(folder);
}

std::wstring_view FolderOf(std::wstring_view path) {
    while (!path.empty() && !IsPathSeparator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

std::wstring_view FileNameOf(std::wstring_view path) {
    return path.substr(FolderOf(path).size());
}

std::wstring_view StemOf(std::wstring_view path) {
    const std::wstring_view name = FileNameOf(path);
    return name.substr(0, name.rfind(L'.'));
}

std::wstring ModuleFileName(HMODULE hModule) {
    for (std::wstring path(MAX_PATH, L'\0');; path.resize(2 * path.size())) {
        const DWORD dwLength =
            GetModuleFileNameW(hModule, path.data(), static_cast<DWORD>(path.size()));
        if (dwLength < path.size()) return path.substr(0, dwLength);
        if (path.size() >= kLongestPath) return {};
    }
}

}  // namespace platform
