// The files of loaded modules. A null module is the host's executable. Sizes are in characters.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel.h"

namespace VIDIZAVO {

// The module's folder, with a separator at its end; empty on failure.
std::wstring GetModuleFolder(HMODULE hModule);

// The same, cut to MAX_PATH characters, in a buffer that the thread's next call overwrites.
const wchar_t* GetModulePath(HMODULE hModule);

// The same in the caller's buffer. Returns the length, or 0 when it does not fit.
int GetModulePathBuf(HMODULE hModule, wchar_t* pszPath, uint32_t dwSize);

// The file name without folder and extension. On failure the buffer is left as it was.
BOOL GetModuleName(HMODULE hModule, wchar_t* pszName, uint32_t dwSize);

// A value of the file's version block, such as "FileVersion", cut to MAX_PATH characters, in a
// buffer that the thread's next call overwrites. Null when there is none.
const wchar_t* GetFileVersionString(const wchar_t* pszFile, const wchar_t* pszName);

}  // namespace VIDIZAVO
