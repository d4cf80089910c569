#include "sessionmanager/dns/dnsmessage.h"

#include <algorithm>
#include <limits>

#include "baselib/ascii.h"
#include "baselib/byteorder.h"

using VIDIZAVO::LoadBigEndian;
using VIDIZAVO::StoreBigEndian;

namespace {

constexpr size_t kFlagsOffset = 2;
constexpr size_t kQuestionCountOffset = 4;
constexpr size_t kAnswerCountOffset = 6;
constexpr size_t kHeaderSize = 12;
constexpr uint16_t kFlagResponse = 0x8000;
constexpr uint16_t kFlagRecursionDesired = 0x0100;
constexpr uint16_t kClassInternet = 1;

// From the end of a question's or a record's name, where the type comes first.
constexpr size_t kClassOffset = 2;
constexpr size_t kQuestionTailSize = 4;
constexpr size_t kTtlOffset = 4;
constexpr size_t kDataLengthOffset = 8;
constexpr size_t kRecordTailSize = 10;
constexpr size_t kMxPreferenceSize = 2;

constexpr size_t kMaxLabelLength = 63;
constexpr size_t kMaxDottedLength = 253;  // 255 with the first length byte and the final 0
constexpr uint8_t kPointerMark = 0xC0;
constexpr uint16_t kPointerOffsetMask = 0x3FFF;
constexpr size_t kPointerSize = 2;
constexpr int kMaxPointers = 128;  // more than the longest name has labels

struct Record {
    DnsType type;
    uint32_t dwTtlSeconds;
    size_t nData;
    size_t nEnd;
};

DnsType TypeAt(std::span<const uint8_t> datagram, size_t nPosition) {
    return static_cast<DnsType>(LoadBigEndian<uint16_t>(datagram, nPosition));
}

std::optional<Record> ReadRecord(std::span<const uint8_t> datagram, size_t nPosition) {
    const auto owner = DnsExpandName(datagram, nPosition);
    if (!owner || owner->nEnd + kRecordTailSize > datagram.size()) return std::nullopt;
    const size_t nData = owner->nEnd + kRecordTailSize;
    const size_t nEnd = nData + LoadBigEndian<uint16_t>(datagram, owner->nEnd + kDataLengthOffset);
    if (nEnd > datagram.size()) return std::nullopt;

    auto dwTtl = LoadBigEndian<uint32_t>(datagram, owner->nEnd + kTtlOffset);
    // RFC 2181, section 8.
    if (dwTtl > std::numeric_limits<int32_t>::max()) dwTtl = 0;
    return Record{TypeAt(datagram, owner->nEnd), dwTtl, nData, nEnd};
}

// Empty when the record is malformed or of a type that is not understood.
std::string ReadValue(std::span<const uint8_t> datagram, const Record& record) {
    if (record.type == DnsType::kA && record.nEnd - record.nData == kDnsAddressSize) {
        return std::string(VIDIZAVO::AsText(datagram.subspan(record.nData, kDnsAddressSize)));
    }
    if (record.type != DnsType::kMx) return {};
    const auto exchange = DnsExpandName(datagram, record.nData + kMxPreferenceSize);
    return exchange && exchange->nEnd <= record.nEnd ? exchange->text : std::string();
}

// By the count: behind the answers come other hosts' addresses.
void ReadAnswers(std::span<const uint8_t> datagram, size_t nPosition, size_t nCount,
                 DnsResponse& response) {
    while (nCount-- > 0) {
        const auto record = ReadRecord(datagram, nPosition);
        if (!record) return;
        nPosition = record->nEnd;
        if (record->type != response.question.type) continue;

        const std::string value = ReadValue(datagram, *record);
        if (value.empty()) continue;
        if (response.data.size() + value.size() > kDnsMaxAnswerSize) return;
        if (response.data.empty() || record->dwTtlSeconds < response.dwTtlSeconds) {
            response.dwTtlSeconds = record->dwTtlSeconds;
        }
        response.data.insert(response.data.end(), value.begin(), value.end());
    }
}

}  // namespace

std::string DnsLowerCase(std::string_view name) {
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), VIDIZAVO::ToLowerAscii);
    return lower;
}

DnsQuestion DnsMakeQuestion(std::string_view name, DnsType type) {
    if (name.ends_with('.')) name.remove_suffix(1);
    return {DnsLowerCase(name), type};
}

std::optional<std::vector<uint8_t>> DnsMakeQuery(uint16_t wID, const DnsQuestion& question) {
    const std::string_view name = question.name;
    if (name.size() > kMaxDottedLength) return std::nullopt;

    std::vector<uint8_t> query(kHeaderSize);
    StoreBigEndian(query, 0, wID);
    StoreBigEndian(query, kFlagsOffset, kFlagRecursionDesired);
    StoreBigEndian<uint16_t>(query, kQuestionCountOffset, 1);
    for (size_t nStart = 0; nStart <= name.size();) {
        const std::string_view label = name.substr(nStart, name.find('.', nStart) - nStart);
        if (label.empty() || label.size() > kMaxLabelLength) return std::nullopt;
        query.push_back(static_cast<uint8_t>(label.size()));
        query.insert(query.end(), label.begin(), label.end());
        nStart += label.size() + 1;
    }
    query.push_back(0);

    const size_t nTail = query.size();
    query.resize(nTail + kQuestionTailSize);
    StoreBigEndian(query, nTail, static_cast<uint16_t>(question.type));
    StoreBigEndian(query, nTail + kClassOffset, kClassInternet);
    return query;
}

std::optional<DnsName> DnsExpandName(std::span<const uint8_t> datagram, size_t nPosition) {
    DnsName name;
    int nPointers = 0;
    while (nPosition < datagram.size()) {
        const size_t nLength = datagram[nPosition];
        const size_t nLeft = datagram.size() - nPosition;
        if (nLength == 0) {
            if (nPointers == 0) name.nEnd = nPosition + 1;
            return name;
        }
        if (nLength >= kPointerMark) {
            if (nLeft < kPointerSize || nPointers == kMaxPointers) break;
            if (nPointers++ == 0) name.nEnd = nPosition + kPointerSize;
            nPosition = LoadBigEndian<uint16_t>(datagram, nPosition) & kPointerOffsetMask;
            continue;
        }
        if (nLength > kMaxLabelLength || nLength >= nLeft) break;
        const std::string_view label = VIDIZAVO::AsText(datagram.subspan(nPosition + 1, nLength));
        if (!name.text.empty()) name.text += '.';
        name.text += label;
        if (name.text.size() > kMaxDottedLength || label.find('.') != label.npos) break;
        nPosition += nLength + 1;
    }
    return std::nullopt;
}

std::optional<DnsResponse> DnsParseResponse(std::span<const uint8_t> datagram) {
    if (datagram.size() < kHeaderSize ||
        !(LoadBigEndian<uint16_t>(datagram, kFlagsOffset) & kFlagResponse) ||
        LoadBigEndian<uint16_t>(datagram, kQuestionCountOffset) != 1) {
        return std::nullopt;
    }
    const auto name = DnsExpandName(datagram, kHeaderSize);
    if (!name || name->nEnd + kQuestionTailSize > datagram.size() ||
        LoadBigEndian<uint16_t>(datagram, name->nEnd + kClassOffset) != kClassInternet) {
        return std::nullopt;
    }

    const size_t nAnswers = LoadBigEndian<uint16_t>(datagram, kAnswerCountOffset);
    DnsResponse response;
    response.wID = LoadBigEndian<uint16_t>(datagram);
    response.question = DnsMakeQuestion(name->text, TypeAt(datagram, name->nEnd));
    response.bHasAnswers = nAnswers > 0;
    ReadAnswers(datagram, name->nEnd + kQuestionTailSize, nAnswers, response);
    return response;
}
