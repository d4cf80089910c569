// Listing, creating and removing folders. A folder's path may end in a separator or not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"

namespace VIDIZAVO {

struct FolderEntry {
    std::wstring name;
    DWORD dwAttributes = 0;
    FILETIME creationTime = {};

    // A folder that is neither hidden nor the system's.
    bool IsPlainFolder() const;
};

// What the folder holds, without "." and "..", in no particular order. Empty when it cannot be
// read. The pattern is one of FindFirstFileW's.
std::vector<FolderEntry> ListFolder(std::wstring_view folder, std::wstring_view pattern = L"*.*");

// The names of the plain folders among them.
std::vector<std::wstring> ListSubFolders(std::wstring_view folder);

// Creates the folder and its missing parents. TRUE when it exists afterwards.
BOOL CreateDirectoryTree(const wchar_t* pszPath);

// Removes the folder with its plain sub-folders and its archive or normal files; FALSE when
// something is left. A symbolic link, the given path included, is removed and never followed.
// TRUE for a null or empty path.
BOOL DeleteDirectory(const wchar_t* pszPath);

// Deletes, by the rules of DeleteDirectory, the folder's entries that were created before the
// current month, or within it and more than dwDays days ago. Dates are local.
void DeleteOldFiles(const wchar_t* pszFolder, uint32_t dwDays);
void DeleteOldFiles(const wchar_t* pszFolder, uint32_t dwDays, const SYSTEMTIME& today);

// The root of the first drive on a USB storage device. FALSE when there is none or it does not fit
// into dwSize characters.
BOOL FindRemovableDrive(wchar_t* pszRoot, uint32_t dwSize);

}  // namespace VIDIZAVO
