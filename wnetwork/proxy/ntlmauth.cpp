#include "wnetwork/proxy/ntlmauth.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/ascii.h"
#include "baselib/byteorder.h"
#include "platform/text.h"
#include "wnetwork/proxy/base64.h"
#include "wnetwork/proxy/md4.h"

namespace WNET_NETWORK {
namespace {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using VIDIZAVO::LoadLittleEndian;
using VIDIZAVO::StoreLittleEndian;

constexpr std::string_view kSignature = "NTLMSSP";
constexpr size_t kTypeOffset = 8;

// A field names its bytes by their length, the same length again and their place in the message.
constexpr size_t kFieldMaxLengthOffset = 2;
constexpr size_t kFieldPlaceOffset = 4;

struct MessageLayout {
    uint32_t dwType;
    size_t nFlagsOffset;
    uint32_t dwFlags;
    size_t nHeaderSize;
    size_t nMaxSize;
};

constexpr MessageLayout kNegotiate = {
    .dwType = 1, .nFlagsOffset = 12, .dwFlags = 0x0000B207, .nHeaderSize = 32, .nMaxSize = 256};
constexpr size_t kNegotiateDomainField = 16;
constexpr size_t kNegotiateHostField = 24;

constexpr size_t kMaxChallengeSize = 512;
constexpr size_t kTargetNameField = 12;
constexpr size_t kServerChallengeOffset = 24;

constexpr MessageLayout kAuthenticate = {
    .dwType = 3, .nFlagsOffset = 60, .dwFlags = 0xA2808205, .nHeaderSize = 64, .nMaxSize = 512};
constexpr size_t kLmResponseField = 12;
constexpr size_t kNtResponseField = 20;
constexpr size_t kDomainField = 28;
constexpr size_t kUserField = 36;
constexpr size_t kHostField = 44;
constexpr size_t kSessionKeyField = 52;

constexpr size_t kMaxNameUnits = 198;
constexpr size_t kMaxPasswordUnits = 254;

constexpr size_t kHashSize = 16;
constexpr size_t kKeyBitsSize = 7;
constexpr DesBlock kLmPlainText = {'K', 'G', 'S', '!', '@', '#', '$', '%'};

class MessageBuilder {
public:
    explicit MessageBuilder(const MessageLayout& layout)
        : m_bytes(layout.nHeaderSize), m_nMaxSize(layout.nMaxSize) {
        std::ranges::copy(kSignature, m_bytes.begin());
        StoreLittleEndian(m_bytes, kTypeOffset, layout.dwType);
        StoreLittleEndian(m_bytes, layout.nFlagsOffset, layout.dwFlags);
    }

    void Add(size_t nField, ByteView data) {
        const auto wLength = static_cast<uint16_t>(data.size());
        StoreLittleEndian(m_bytes, nField, wLength);
        StoreLittleEndian(m_bytes, nField + kFieldMaxLengthOffset, wLength);
        StoreLittleEndian(m_bytes, nField + kFieldPlaceOffset,
                          static_cast<uint32_t>(m_bytes.size()));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    }

    // The field of an empty text stays all zero.
    void AddUnlessEmpty(size_t nField, ByteView data) {
        if (!data.empty()) Add(nField, data);
    }

    int Encode(std::span<char> output) const {
        return m_bytes.size() > m_nMaxSize ? 0 : std::max(CBase64::Encode(m_bytes, output), 0);
    }

private:
    Bytes m_bytes;
    const size_t m_nMaxSize;
};

// Little-endian. Nothing when it takes more units than that.
std::optional<Bytes> ToUtf16(std::string_view text, size_t nMaxUnits) {
    constexpr uint32_t kFirstPaired = 0x10000;
    constexpr uint32_t kHighSurrogate = 0xD800;
    constexpr uint32_t kLowSurrogate = 0xDC00;
    constexpr uint32_t kSurrogateRange = 0x400;

    Bytes bytes;
    const auto add = [&](uint32_t dwUnit) {
        bytes.push_back(static_cast<uint8_t>(dwUnit));
        bytes.push_back(static_cast<uint8_t>(dwUnit >> 8));
    };
    for (const wchar_t ch : platform::AnsiToWide(text)) {
        const uint32_t dwChar = std::wstring::traits_type::to_int_type(ch);
        if (dwChar < kFirstPaired) {
            add(dwChar);
        } else {
            add(kHighSurrogate + (dwChar - kFirstPaired) / kSurrogateRange);
            add(kLowSurrogate + (dwChar - kFirstPaired) % kSurrogateRange);
        }
    }
    if (bytes.size() > nMaxUnits * sizeof(uint16_t)) return std::nullopt;
    return bytes;
}

// For a challenge that is long enough to hold the field. Nothing when the name lies outside it.
std::optional<Bytes> TargetNameOf(ByteView challenge) {
    const size_t nLength = LoadLittleEndian<uint16_t>(challenge, kTargetNameField);
    const size_t nPlace =
        LoadLittleEndian<uint32_t>(challenge, kTargetNameField + kFieldPlaceOffset);
    if (nLength == 0) return Bytes();
    if (nPlace > challenge.size() || nLength > challenge.size() - nPlace) return std::nullopt;
    const ByteView name = challenge.subspan(nPlace, nLength);
    return Bytes(name.begin(), name.end());
}

// Encrypts the block once under each seven bytes of the keys.
void EncryptUnderEach(ByteView keys, const DesBlock& block, std::span<uint8_t> output) {
    for (size_t i = 0; i < keys.size() / kKeyBitsSize; ++i) {
        DesContext context;
        DesSetKey(context,
                  CNtlmAuth::MakeDesKey(keys.subspan(i * kKeyBitsSize).first<kKeyBitsSize>()));
        std::ranges::copy(DesCryptEcb(context, block), &output[i * kDesBlockSize]);
    }
}

}  // namespace

int CNtlmAuth::BuildNegotiateMessage(std::string_view domain, std::string_view host,
                                     std::span<char> output) {
    MessageBuilder message(kNegotiate);
    message.AddUnlessEmpty(kNegotiateDomainField, VIDIZAVO::AsBytes(domain));
    message.AddUnlessEmpty(kNegotiateHostField, VIDIZAVO::AsBytes(host));
    return message.Encode(output);
}

int CNtlmAuth::BuildAuthenticateMessage(std::string_view user, std::string_view password,
                                        std::string_view domain, std::string_view host,
                                        std::string_view challenge, std::span<char> output) {
    std::array<uint8_t, kMaxChallengeSize> decoded;
    const int nDecoded = CBase64::Decode(challenge, decoded);
    DesBlock serverChallenge;
    if (std::cmp_less(nDecoded, kServerChallengeOffset + serverChallenge.size())) return 0;
    std::copy_n(&decoded[kServerChallengeOffset], serverChallenge.size(), serverChallenge.begin());

    const auto domainName = domain.empty() ? TargetNameOf(ByteView(decoded).first(nDecoded))
                                           : ToUtf16(domain, kMaxNameUnits);
    const auto userName = ToUtf16(user, kMaxNameUnits);
    const auto hostName = ToUtf16(host, kMaxNameUnits);
    if (!domainName || !userName || !hostName) return 0;

    PaddedHash lmHash{};
    PaddedHash ntHash{};
    if (LmHash(password, lmHash) != 0 || NtHash(password, ntHash) != 0) return 0;

    MessageBuilder message(kAuthenticate);
    message.Add(kDomainField, *domainName);
    message.AddUnlessEmpty(kUserField, *userName);
    message.AddUnlessEmpty(kHostField, *hostName);
    message.Add(kLmResponseField, DesResponse(lmHash, serverChallenge));
    message.Add(kNtResponseField, DesResponse(ntHash, serverChallenge));
    message.Add(kSessionKeyField, {});
    return message.Encode(output);
}

int CNtlmAuth::LmHash(std::string_view password, std::span<uint8_t> output) {
    if (output.size() < kHashSize) return 1;
    std::array<uint8_t, 2 * kKeyBitsSize> keys{};
    std::ranges::transform(password.substr(0, keys.size()), keys.begin(), VIDIZAVO::ToUpperAscii);
    EncryptUnderEach(keys, kLmPlainText, output);
    return 0;
}

int CNtlmAuth::NtHash(std::string_view password, std::span<uint8_t> output) {
    const auto units = ToUtf16(password, kMaxPasswordUnits);
    if (!units || units->empty() || output.size() < kHashSize) return -1;
    std::ranges::copy(Md4(*units), output.begin());
    return 0;
}

CNtlmAuth::Response CNtlmAuth::DesResponse(const PaddedHash& hash, const DesBlock& challenge) {
    Response response;
    EncryptUnderEach(hash, challenge, response);
    return response;
}

DesKey CNtlmAuth::MakeDesKey(std::span<const uint8_t, kKeyBitsSize> bits) {
    DesKey key{};
    std::ranges::copy(bits, key.begin());
    const auto nBits = VIDIZAVO::LoadBigEndian<uint64_t>(key);
    // Each byte takes the next seven bits and leaves its lowest one clear.
    constexpr unsigned kBitsPerByte = 7;
    constexpr unsigned kTopSevenShift = 64 - kBitsPerByte;
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>((nBits << kBitsPerByte * i) >> kTopSevenShift << 1);
    }
    return key;
}

}  // namespace WNET_NETWORK
