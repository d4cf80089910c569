// Files and folders. A path may use either separator; names are case-sensitive. Every failure
// leaves its reason for GetLastError.
#pragma once

#include "platform/linux/types.h"

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

inline constexpr DWORD GENERIC_WRITE = 0x40000000;

inline constexpr DWORD FILE_SHARE_READ = 0x1;

inline constexpr DWORD CREATE_NEW = 1;     // fails with ERROR_FILE_EXISTS when the name is taken
inline constexpr DWORD CREATE_ALWAYS = 2;  // empties an existing file

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;         // a file that its owner may not write
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;           // the name begins with a dot
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;           // a device, pipe or socket
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;       // a folder, or a link to one
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;         // a regular file, or any other link
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;          // never reported here
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;  // the last write, where the file system keeps no creation time
    FILETIME ftLastWriteTime;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;  // the last write, where the file system keeps no creation time
    FILETIME ftLastWriteTime;
    wchar_t cFileName[MAX_PATH];
};

// Opens a file for writing, to be closed with CloseHandle; INVALID_HANDLE_VALUE on failure. Child
// processes do not inherit it. The share mode is not enforced; security, attributes and template
// are ignored.
PLATFORM_API HANDLE CreateFileW(const wchar_t* pszPath, DWORD dwAccess, DWORD dwShareMode,
                                SECURITY_ATTRIBUTES* pSecurity, DWORD dwDisposition,
                                DWORD dwAttributes, HANDLE hTemplate);

// Writes everything or fails; *pdwWritten is the number of bytes written either way.
PLATFORM_API BOOL WriteFile(HANDLE hFile, const void* pData, DWORD dwSize, DWORD* pdwWritten,
                            OVERLAPPED* pOverlapped);

// Returns when what was written is on the disk.
PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile);

// Fails for a read-only file. Of a link, deletes the link.
PLATFORM_API BOOL DeleteFileW(const wchar_t* pszPath);

// Never replaces: fails with ERROR_ALREADY_EXISTS when the new name is taken.
PLATFORM_API BOOL MoveFileW(const wchar_t* pszFrom, const wchar_t* pszTo);

// Creates the last folder of the path only; fails with ERROR_ALREADY_EXISTS when it is there.
PLATFORM_API BOOL CreateDirectoryW(const wchar_t* pszPath, SECURITY_ATTRIBUTES* pSecurity);

// Removes an empty folder, or a link to a folder without touching that folder.
PLATFORM_API BOOL RemoveDirectoryW(const wchar_t* pszPath);

// For the whole process.
PLATFORM_API BOOL SetCurrentDirectoryW(const wchar_t* pszPath);

PLATFORM_API DWORD GetFileAttributesW(const wchar_t* pszPath);

// Describes what a link leads to, not the link.
PLATFORM_API BOOL GetFileAttributesExW(const wchar_t* pszPath, GET_FILEEX_INFO_LEVELS level,
                                       WIN32_FILE_ATTRIBUTE_DATA* pData);

// Lists the entries, "." and ".." among them, that match the last part of the pattern: '*' stands
// for any text, '?' for one character, and "*.*" matches every name. INVALID_HANDLE_VALUE when
// there is none. A listing is for one thread at a time and ends with FindClose.
PLATFORM_API HANDLE FindFirstFileW(const wchar_t* pszPattern, WIN32_FIND_DATAW* pData);

// Fails with ERROR_NO_MORE_FILES at the end.
PLATFORM_API BOOL FindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pData);
PLATFORM_API BOOL FindClose(HANDLE hFind);

// A handle that is signalled once a file of the folder has been written, given a new time, created
// or moved in, and now and then without that; INVALID_HANDLE_VALUE on failure. bSubFolders must be
// FALSE and the filter FILE_NOTIFY_CHANGE_LAST_WRITE. A thread that waits on it needs two
// descriptors, which it keeps until it ends; without them the wait fails.
PLATFORM_API HANDLE FindFirstChangeNotificationW(const wchar_t* pszFolder, BOOL bSubFolders,
                                                 DWORD dwFilter);

// Takes the signal away until the next change, which may have happened since the signal.
PLATFORM_API BOOL FindNextChangeNotification(HANDLE hChange);
PLATFORM_API BOOL FindCloseChangeNotification(HANDLE hChange);
