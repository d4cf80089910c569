// Dynamic libraries, and output for a debugger.
#pragma once

#include "platform/linux/types.h"

using FARPROC = void (*)();

// A reason for DllMain, which the loader does not call here.
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

// Null on failure, with ERROR_MOD_NOT_FOUND, or ERROR_BAD_EXE_FORMAT for a file that is there but
// cannot be loaded. Each success needs its FreeLibrary.
PLATFORM_API HMODULE LoadLibraryW(const wchar_t* pszPath);

// Finds only what the module itself exports, never a symbol of a library that it depends on.
PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, const char* pszName);

PLATFORM_API BOOL FreeLibrary(HMODULE hModule);

// Writes the full path of the module, or of the executable for null, and returns its length; 0 on
// failure. A path that does not fit is cut and terminated, and the result is dwSize.
PLATFORM_API DWORD GetModuleFileNameW(HMODULE hModule, wchar_t* pszPath, DWORD dwSize);

// Writes to standard error while a debugger is attached, and nowhere otherwise.
PLATFORM_API void OutputDebugStringA(const char* pszText);
