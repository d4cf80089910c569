#include "baselib/folderutil.h"

#include <memory>
#include <tuple>

#include "baselib/textutil.h"
#include "platform/path.h"
#include "platform/system.h"

namespace VIDIZAVO {
namespace {

bool IsEntryName(std::wstring_view name) {
    return name != L"." && name != L"..";
}

bool HasAttribute(const std::wstring& path, DWORD dwAttribute) {
    const DWORD dwAttributes = GetFileAttributesW(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & dwAttribute);
}

// With a separator behind it, the name of a link stands for its target.
std::wstring WithoutSeparator(std::wstring path) {
    while (path.size() > 1 && platform::IsPathSeparator(path.back())) {
        path.pop_back();
    }
    return path;
}

void DeleteEntry(std::wstring_view folder, const FolderEntry& entry) {
    constexpr DWORD kDeletable =
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_REPARSE_POINT;
    const std::wstring path = platform::WithSeparator(folder) + entry.name;
    if (entry.IsPlainFolder()) {
        DeleteDirectory(path.c_str());
    } else if (entry.dwAttributes & kDeletable) {
        DeleteFileW(path.c_str());
    }
}

bool IsOld(const FolderEntry& entry, uint32_t dwDays, const SYSTEMTIME& today) {
    FILETIME localTime;
    SYSTEMTIME created;
    if (!FileTimeToLocalFileTime(&entry.creationTime, &localTime) ||
        !FileTimeToSystemTime(&localTime, &created)) {
        return false;
    }
    return std::tuple(created.wYear, created.wMonth, int64_t{created.wDay} + dwDays) <
           std::tuple(today.wYear, today.wMonth, int64_t{today.wDay});
}

}  // namespace

bool FolderEntry::IsPlainFolder() const {
    return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(dwAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

std::vector<FolderEntry> ListFolder(std::wstring_view folder, std::wstring_view pattern) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    HANDLE hFind = FindFirstFileW(platform::WithSeparator(folder).append(pattern).c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE) return entries;
    const std::unique_ptr<void, decltype(&FindClose)> listing(hFind, FindClose);
    do {
        if (IsEntryName(found.cFileName)) {
            entries.push_back({found.cFileName, found.dwFileAttributes, found.ftCreationTime});
        }
    } while (FindNextFileW(hFind, &found));
    return entries;
}

std::vector<std::wstring> ListSubFolders(std::wstring_view folder) {
    std::vector<std::wstring> names;
    for (FolderEntry& entry : ListFolder(folder)) {
        if (entry.IsPlainFolder()) names.push_back(std::move(entry.name));
    }
    return names;
}

BOOL CreateDirectoryTree(const wchar_t* pszPath) {
    if (!pszPath || !*pszPath) return FALSE;
    const std::wstring path = platform::WithSeparator(pszPath);
    // Only the outcome counts: a step also fails for a drive, a share or a folder that exists.
    for (size_t nEnd = 1; nEnd < path.size(); ++nEnd) {
        if (platform::IsPathSeparator(path[nEnd])) {
            CreateDirectoryW(path.substr(0, nEnd).c_str(), nullptr);
        }
    }
    return HasAttribute(path, FILE_ATTRIBUTE_DIRECTORY);
}

BOOL DeleteDirectory(const wchar_t* pszPath) {
    if (!pszPath || !*pszPath) return TRUE;
    const std::wstring name = WithoutSeparator(pszPath);
    if (HasAttribute(name, FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A link to a folder is a folder on Windows and a file on Linux.
        return RemoveDirectoryW(name.c_str()) || DeleteFileW(name.c_str());
    }
    for (const FolderEntry& entry : ListFolder(pszPath)) {
        DeleteEntry(pszPath, entry);
    }
    return RemoveDirectoryW(pszPath);
}

void DeleteOldFiles(const wchar_t* pszFolder, uint32_t dwDays) {
    SYSTEMTIME today;
    GetLocalTime(&today);
    DeleteOldFiles(pszFolder, dwDays, today);
}

void DeleteOldFiles(const wchar_t* pszFolder, uint32_t dwDays, const SYSTEMTIME& today) {
    if (!pszFolder || !*pszFolder) return;
    for (const FolderEntry& entry : ListFolder(pszFolder)) {
        if (IsOld(entry, dwDays, today)) DeleteEntry(pszFolder, entry);
    }
}

BOOL FindRemovableDrive(wchar_t* pszRoot, uint32_t dwSize) {
    const std::optional<std::wstring> root = platform::FindUsbDrive();
    return root && CopyText(*root, pszRoot, dwSize);
}

}  // namespace VIDIZAVO
