#include "wnetwork/proxy/httpreply.h"

#include <algorithm>
#include <cstdint>

#include "baselib/ascii.h"
#include "baselib/parsenumber.h"

namespace WNET_NETWORK {
namespace {

using std::string_view;
using VIDIZAVO::EqualsIgnoringCase;
using VIDIZAVO::kHexadecimal;
using VIDIZAVO::ParseNumber;

constexpr size_t kStatusDigits = 3;
constexpr size_t kMaxChallengeLength = 1023;

bool Contains(string_view text, string_view piece) {
    return text.find(piece) != string_view::npos;
}

// Removes the first line from the text. Nothing while that line has no end.
std::optional<string_view> TakeLine(string_view& text) {
    const size_t nEnd = text.find('\n');
    if (nEnd == string_view::npos) return std::nullopt;
    string_view line = text.substr(0, nEnd);
    text.remove_prefix(nEnd + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

string_view Trim(string_view text) {
    constexpr string_view kBlanks = " \t";
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

string_view HeadersOf(string_view head) {
    return TakeLine(head) ? head : string_view();
}

std::optional<string_view> FindHeader(string_view head, string_view name) {
    string_view headers = HeadersOf(head);
    while (const auto line = TakeLine(headers)) {
        const size_t nColon = line->find(':');
        if (nColon != string_view::npos && EqualsIgnoringCase(line->substr(0, nColon), name)) {
            return Trim(line->substr(nColon + 1));
        }
    }
    return std::nullopt;
}

// Up to and including the next empty line.
size_t BytesMissingToEmptyLine(string_view text) {
    while (const auto line = TakeLine(text)) {
        if (line->empty()) return 0;
    }
    // A line with text in it needs its own line feed first.
    return text.empty() || text == "\r" ? 1 : 2;
}

std::optional<size_t> ChunkedBytesMissing(string_view body) {
    while (const auto sizeLine = TakeLine(body)) {
        const auto size =
            ParseNumber<uint32_t>(Trim(sizeLine->substr(0, sizeLine->find(';'))), kHexadecimal);
        if (!size) return std::nullopt;
        if (*size == 0) return BytesMissingToEmptyLine(body);
        if (body.size() < *size) return *size - body.size();
        body.remove_prefix(*size);
        const auto rest = TakeLine(body);
        if (!rest) break;
        if (!rest->empty()) return std::nullopt;
    }
    return 1;
}

}  // namespace

size_t HttpHeadBytesMissing(string_view received) {
    return BytesMissingToEmptyLine(received);
}

std::optional<size_t> HttpBodyBytesMissing(string_view head, string_view received) {
    if (const auto codings = FindHeader(head, "transfer-encoding")) {
        const string_view last = Trim(codings->substr(codings->rfind(',') + 1));
        if (!EqualsIgnoringCase(last, "chunked")) return std::nullopt;
        return ChunkedBytesMissing(received);
    }
    const auto length = ParseNumber<uint32_t>(FindHeader(head, "content-length").value_or("0"));
    if (!length) return std::nullopt;
    return *length - std::min<size_t>(*length, received.size());
}

unsigned HttpStatusOf(string_view head) {
    const string_view line = TakeLine(head).value_or("");
    const size_t nSpace = line.find(' ');
    if (!line.starts_with("HTTP/") || nSpace == string_view::npos) return 0;
    const string_view rest = Trim(line.substr(nSpace));
    const string_view code = rest.substr(0, rest.find(' '));
    return code.size() == kStatusDigits ? ParseNumber<uint32_t>(code).value_or(0) : 0;
}

AuthScheme OfferedAuthScheme(string_view head) {
    const string_view headers = HeadersOf(head);
    if (Contains(headers, "NTLM")) return AuthScheme::kNtlm;
    if (Contains(headers, "Basic") || Contains(headers, "BASIC")) return AuthScheme::kBasic;
    return AuthScheme::kNone;
}

std::optional<string_view> NtlmChallengeOf(string_view head) {
    constexpr string_view kPrefix = "NTLM ";
    string_view headers = HeadersOf(head);
    const size_t nStart = headers.find(kPrefix);
    if (nStart == string_view::npos) return std::nullopt;
    headers.remove_prefix(nStart + kPrefix.size());
    const auto challenge = TakeLine(headers);
    if (!challenge || challenge->size() > kMaxChallengeLength) return std::nullopt;
    return challenge;
}

}  // namespace WNET_NETWORK
