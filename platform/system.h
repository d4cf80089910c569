// Class ids, drives and version blocks.
#pragma once

#include <optional>
#include <string>

#include "platform/kernel.h"

namespace platform {

inline constexpr HRESULT kBadClassIdText = static_cast<HRESULT>(0x800401F3);

// Reads "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in either case; Windows also takes a registered
// program id. S_OK, or a failure such as kBadClassIdText.
PLATFORM_API HRESULT ParseClassId(const wchar_t* pszText, GUID* pGuid);

// The root of the first drive on a USB storage device, with a separator at its end. On Linux a
// drive is a mount point.
PLATFORM_API std::optional<std::wstring> FindUsbDrive();

// A value, such as "FileVersion", from the first translation of a file's version block. No file
// has such a block on Linux.
PLATFORM_API std::optional<std::wstring> ReadVersionValue(const wchar_t* pszFile,
                                                          const wchar_t* pszName);

}  // namespace platform
