// XML as text, before the parser reads it or after the printer has written it.
//
// Only the exact form "&#x", two characters, ";" is a hexadecimal character reference. Any other
// "&#x" is literal text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xmltext {

// For reading: every "&#x" that is literal text becomes "&amp;#x".
std::string EscapeLiteralHexPrefixes(std::string_view xml);

// For writing a value: every "&" that begins no hexadecimal reference becomes "&amp;".
std::string EscapeAmpersands(std::string_view value);

// Replaces every occurrence. An empty replacement also removes those that a removal brings about.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// The start tags whose element may hold another. However malformed the text, a parser finds no
// element with more ancestors than this.
size_t CountPossibleParents(std::string_view xml);

}  // namespace xmltext
