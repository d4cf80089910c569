// DNS queries and responses (RFC 1035) as bytes. Nothing here trusts its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class DnsType : uint16_t { kA = 1, kMx = 15 };

inline constexpr size_t kDnsAddressSize = 4;
inline constexpr size_t kDnsMaxAnswerSize = 1025;

// Names are compared in this form. Only the ASCII letters change, whatever the locale.
std::string DnsLowerCase(std::string_view name);

struct DnsQuestion {
    std::string name;  // in lower case, without a final dot
    DnsType type = DnsType::kA;

    auto operator<=>(const DnsQuestion&) const = default;
};

DnsQuestion DnsMakeQuestion(std::string_view name, DnsType type);

// Nothing for a name with an empty label or one over 63 bytes, or that takes more than 255 in all.
std::optional<std::vector<uint8_t>> DnsMakeQuery(uint16_t wID, const DnsQuestion& question);

struct DnsName {
    std::string text;  // dotted
    size_t nEnd = 0;   // the position behind the name, or behind its first pointer
};

// Nothing for a name that leaves the datagram, loops, is too long or has a dot inside a label.
std::optional<DnsName> DnsExpandName(std::span<const uint8_t> datagram, size_t nPosition);

struct DnsResponse {
    uint16_t wID = 0;
    DnsQuestion question;
    bool bHasAnswers = false;  // of whatever type
    // The answers of the asked type, up to kDnsMaxAnswerSize: addresses in network order, or the
    // dotted names of mail exchanges with nothing between them.
    std::vector<uint8_t> data;
    uint32_t dwTtlSeconds = 0;  // the lowest among those
};

// Nothing unless it is a response with one question, of the Internet class. A broken answer record
// ends the reading; those before it count.
std::optional<DnsResponse> DnsParseResponse(std::span<const uint8_t> datagram);
