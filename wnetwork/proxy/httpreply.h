// Reads an HTTP proxy's reply. Any bytes are safe to pass. The head is the status line and the
// headers, up to and including the empty line; a line may end in a bare line feed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace WNET_NETWORK {

inline constexpr unsigned kHttpOk = 200;

// How many more bytes belong to the head for certain, and so can be read without touching what
// follows it. 0 once it is whole.
size_t HttpHeadBytesMissing(std::string_view received);

// The same for the body that the head announces, by length or in chunks. Nothing when its end
// cannot be told.
std::optional<size_t> HttpBodyBytesMissing(std::string_view head, std::string_view received);

// 0 when the head does not begin with a status line.
unsigned HttpStatusOf(std::string_view head);

enum class AuthScheme { kNone, kBasic, kNtlm };

// NTLM when the headers name both.
AuthScheme OfferedAuthScheme(std::string_view head);

// The Base64 text, which points into the head.
std::optional<std::string_view> NtlmChallengeOf(std::string_view head);

}  // namespace WNET_NETWORK
