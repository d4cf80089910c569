#include "framework/xmltext.h"

#include <algorithm>

namespace xmltext {
namespace {

constexpr std::string_view kHexPrefix = "&#x";
constexpr size_t kHexDigits = 2;
constexpr size_t kNotFound = std::string_view::npos;

bool StartsWithHexReference(std::string_view text) {
    constexpr size_t kSemicolonAt = kHexPrefix.size() + kHexDigits;
    return text.starts_with(kHexPrefix) && text.size() > kSemicolonAt && text[kSemicolonAt] == ';';
}

// Escapes the "&" with which each occurrence of the start begins, hexadecimal references apart.
std::string Escape(std::string_view text, std::string_view start) {
    std::string escaped;
    escaped.reserve(text.size());
    for (; !text.empty(); text.remove_prefix(1)) {
        escaped += text.front();
        if (text.starts_with(start) && !StartsWithHexReference(text)) escaped += "amp;";
    }
    return escaped;
}

bool IsAscii(char ch) {
    constexpr unsigned char kLastAscii = 0x7F;
    return static_cast<unsigned char>(ch) <= kLastAscii;
}

// The position of the first ">" outside quotes.
size_t FindTagEnd(std::string_view markup) {
    size_t nAt = markup.find_first_of("\"'>");
    while (nAt != kNotFound && markup[nAt] != '>') {
        nAt = markup.find(markup[nAt], nAt + 1);
        if (nAt != kNotFound) nAt = markup.find_first_of("\"'>", nAt + 1);
    }
    return nAt;
}

// The markup is what lies between one "<" and the next.
bool MayBeParent(std::string_view markup, bool bEndTagFollows) {
    if (markup.empty() || markup.find_first_of("/!?") == 0) return false;
    // A cut UTF-8 sequence or a malformed reference can make the parser skip a quote or a "<".
    if (!std::ranges::all_of(markup, IsAscii) || markup.find("&#") != kNotFound) return true;
    const size_t nEnd = FindTagEnd(markup);
    if (nEnd == kNotFound) return true;
    return !markup.substr(0, nEnd).ends_with('/') && !bEndTagFollows;
}

}  // namespace

std::string EscapeLiteralHexPrefixes(std::string_view xml) {
    return Escape(xml, kHexPrefix);
}

std::string EscapeAmpersands(std::string_view value) {
    return Escape(value, "&");
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    size_t nAt = text.find(from);
    while (nAt != kNotFound) {
        text.replace(nAt, from.size(), to);
        nAt = text.find(from, to.empty() ? 0 : nAt + to.size());
    }
}

// End tags take nothing off the count: one may stand in a comment or a value, and close nothing.
size_t CountPossibleParents(std::string_view xml) {
    size_t nCount = 0;
    size_t nAt = xml.find('<');
    while (nAt != kNotFound) {
        xml.remove_prefix(nAt + 1);
        nAt = xml.find('<');
        const bool bEndTagFollows = nAt != kNotFound && xml.substr(nAt).starts_with("</");
        if (MayBeParent(xml.substr(0, nAt), bEndTagFollows)) ++nCount;
    }
    return nCount;
}

}  // namespace xmltext
