// Conversions between the ANSI code page (UTF-8 on Linux), UTF-8 and wide text (UTF-16 on Windows,
// UTF-32 on Linux). What cannot be converted becomes the target's replacement character.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/kernel.h"

namespace platform {

PLATFORM_API std::wstring AnsiToWide(std::string_view text);
PLATFORM_API std::string WideToAnsi(std::wstring_view text);
PLATFORM_API std::wstring Utf8ToWide(std::string_view text);
PLATFORM_API std::string WideToUtf8(std::wstring_view text);

// Without the heap, and with no terminator. Returns the part of the buffer that holds the result,
// which is empty when that does not fit.
PLATFORM_API std::string_view WideToUtf8In(std::span<char> buffer, std::wstring_view text);

}  // namespace platform
