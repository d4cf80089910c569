// printf-style formatting with the Windows rules on every system and in every locale:
//   %s %c     text of the format's own width      %S %C          text of the other width
//   %hs       narrow text                         %ws %ls        wide text
//   %ld %lu   32 bits, like DWORD and LONG        %I64d %lld     64 bits
//   %Iu %zu   pointer-sized                       %p             all hex digits, upper case, no 0x
// Narrow text is in the ANSI code page. A null text prints as "(null)". %n skips its argument
// and stores nothing; an unknown conversion is copied as it stands. The format is never null.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "platform/kernel.h"

namespace platform {

// Writes at most nCount characters, the terminator included. Returns the length of the text, or
// -1 when it had to be cut. Uses the heap only for text of the other width.
PLATFORM_API int FormatV(char* pBuffer, size_t nCount, const char* pszFormat, va_list args);
PLATFORM_API int FormatV(wchar_t* pBuffer, size_t nCount, const wchar_t* pszFormat, va_list args);

// The whole text, however long.
PLATFORM_API std::string Format(const char* pszFormat, ...);
PLATFORM_API std::wstring Format(const wchar_t* pszFormat, ...);

}  // namespace platform
