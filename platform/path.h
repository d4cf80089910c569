// Paths are built with the system's separator; both separators are accepted everywhere.
#pragma once

#include <string>
#include <string_view>

#include "platform/kernel.h"

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr wchar_t kLibrarySuffix[] = L".dll";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr wchar_t kLibrarySuffix[] = L".so";
#endif

constexpr bool IsPathSeparator(wchar_t ch) {
    return ch == L'/' || ch == L'\\';
}

// The folder followed by a separator, unless it is empty or ends in one.
PLATFORM_API std::string WithSeparator(std::string_view folder);
PLATFORM_API std::wstring WithSeparator(std::wstring_view folder);

// Everything up to and including the last separator; empty when there is none.
PLATFORM_API std::wstring_view FolderOf(std::wstring_view path);

// Everything after the last separator.
PLATFORM_API std::wstring_view FileNameOf(std::wstring_view path);

// The file name up to its last dot.
PLATFORM_API std::wstring_view StemOf(std::wstring_view path);

// The path as seen from the current directory; it need not exist. Empty on failure.
PLATFORM_API std::wstring AbsolutePath(const wchar_t* pszPath);

// The loaded module that holds the address, without a new reference. Null when there is none.
PLATFORM_API HMODULE ModuleAt(const void* pAddress);

// The full path of a loaded module, or of the executable for null. Empty on failure.
PLATFORM_API std::wstring ModuleFileName(HMODULE hModule);

}  // namespace platform
