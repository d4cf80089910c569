#include "framework/configtext.h"

#include <algorithm>
#include <charconv>

#include "baselib/ascii.h"

using VIDIZAVO::EqualsIgnoringCase;

namespace {

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsInteger(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    return IsDigits(text) && (text == "0" || !text.starts_with('0'));
}

bool IsDecimal(std::string_view text) {
    const size_t nPoint = text.find('.');
    return IsInteger(text.substr(0, nPoint)) &&
           (nPoint == std::string_view::npos || IsDigits(text.substr(nPoint + 1)));
}

template <typename Number>
std::optional<Number> Convert(std::string_view text) {
    Number value{};
    const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
    if (error != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace

std::optional<BOOL> ParseConfigBool(std::string_view text) {
    if (EqualsIgnoringCase(text, "TRUE")) return TRUE;
    if (EqualsIgnoringCase(text, "FALSE")) return FALSE;
    return std::nullopt;
}

std::optional<int64_t> ParseConfigInt64(std::string_view text) {
    return IsInteger(text) ? Convert<int64_t>(text) : std::nullopt;
}

std::optional<double> ParseConfigDouble(std::string_view text) {
    return IsDecimal(text) ? Convert<double>(text) : std::nullopt;
}
