// UTF-8, one character at a time. Internal to the layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Removes the first character from a text that is not empty. Where no valid sequence begins
// (cut short, overlong, a surrogate, out of range), removes one byte and returns nothing.
std::optional<wchar_t> TakeUtf8(std::string_view& text);

// Appends the replacement character for a value that is no Unicode character.
void AppendUtf8(std::string& text, wchar_t ch);

}  // namespace platform
