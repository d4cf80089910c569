// The targets that are plain functions over bytes.
#include <cstring>
#include <tuple>

#include "baselib/byteorder.h"
#include "framework/configoverrides.h"
#include "framework/configtext.h"
#include "framework/logconfigfile.h"
#include "framework/monitorprotocol.h"
#include "sessionmanager/connect/addrlink.h"
#include "sessionmanager/connect/responsereader.h"
#include "sessionmanager/dns/dnsmessage.h"
#include "sessionmanager/security/transforms.h"
#include "tests/fuzz/targets.h"
#include "wnetwork/ping/icmpecho.h"
#include "wnetwork/proxy/base64.h"
#include "wnetwork/proxy/httpreply.h"
#include "wnetwork/proxy/ntlmauth.h"
#include "wnetwork/proxy/socksmessages.h"
#include "wnetwork/udp/udprelay.h"

namespace fuzz {
namespace {

using namespace WNET_NETWORK;
using VIDIZAVO::AsText;

// The first byte says how long the reads are. They must give what a single read gives.
template <typename Read>
void CheckThatCutsDoNotMatter(Input input, Read read) {
    // From 1 to 256, so a piece is never empty and the loops over the stream come to an end. Input
    // is passed by value, so both reads start at the same byte.
    const size_t nPiece = input.TakeByte() + 1;
    FUZZ_CHECK(read(input, nPiece) == read(input, SIZE_MAX));
}

// Takes a reply as a proxy connection does. Empty when it is malformed or does not end.
template <typename BytesMissing>
ByteView TakeReply(Input& input, BytesMissing bytesMissing) {
    // Grows a prefix by just what the parser says is missing. If it asks for 4, then 6, then 0,
    // the reply is the first 10 bytes, and only then does the input move on.
    const ByteView stream = input.Rest();
    size_t nSize = 0;
    while (const std::optional<size_t> missing = bytesMissing(stream.first(nSize))) {
        if (*missing == 0) return input.Take(nSize);
        // nSize never exceeds the stream, so the subtraction cannot wrap, and a huge demand is
        // caught here before it is added.
        if (*missing > stream.size() - nSize) break;
        nSize += *missing;
        // Had it been whole a byte earlier, that byte would have been the tunnel's.
        if (*missing > 1) FUZZ_CHECK(bytesMissing(stream.first(nSize - 1)) != size_t{0});
    }
    return {};
}

void AnswerChallenge(std::string_view challenge) {
    std::array<char, 1024> answer;
    const int nLength =
        CNtlmAuth::BuildAuthenticateMessage("user", "secret", "", "host", challenge, answer);
    // The answer is Base64 text, hence the multiple of 4. A length of 0 is allowed, for a
    // challenge that gets no answer.
    FUZZ_CHECK(nLength >= 0 && nLength % 4 == 0 && nLength <= static_cast<int>(answer.size()));
}

// Names and values must be free of zero bytes, which would cut them short wherever they are used
// as C strings. The number parsers may refuse the value, so their results are not looked at.
void CheckPair(const ConfigOverrides::Pair& pair) {
    FUZZ_CHECK((pair.name + pair.value).find('\0') == std::string::npos);
    ParseConfigBool(pair.value);
    ParseConfigInt64(pair.value);
    ParseConfigDouble(pair.value);
}

}  // namespace

// The mask of address types, with 0x80 for a proxy, and the text.
void AddrLinkText(Input input) {
    const uint8_t bMask = input.TakeByte();
    const AddrLink link = ReadAddrLink(AsText(input.Rest()), bMask, (bMask & 0x80) != 0);
    for (const ServerItem& item : link.addresses) {
        FUZZ_CHECK((item.addr.wAddrType & bMask) != 0 && item.addr.wPort != 0);
        // The count includes the item itself, so 1 means that the list holds no duplicate.
        FUZZ_CHECK(std::ranges::count(link.addresses, item.addr, &ServerItem::addr) == 1);
    }
    for (const DnsDomainItem& item : link.names) {
        FUZZ_CHECK((item.wAddrType & bMask) != 0 && item.wPort != 0);
        // The last place of the array must hold the terminator, so that the name ends within it
        // when it is read as a C string below.
        FUZZ_CHECK(item.szName[kMaxHostNameLength] == '\0');
        DnsMakeQuery(1, DnsMakeQuestion(item.szName, DnsType::kA));
    }
}

void ConnectResponses(Input input) {
    CheckThatCutsDoNotMatter(input, [](Input stream, size_t nPiece) {
        ResponseReader reader;
        std::vector<std::array<uint8_t, kConnectResponseSize>> responses;
        while (!stream.IsEmpty()) {
            reader.Append(stream.Take(nPiece));
            // One piece can complete several responses, so the reader is emptied before more is
            // appended.
            while (const auto response = reader.Next()) {
                responses.push_back(WriteConnectResponse(*response));
            }
        }
        // The unread rest is compared as well, so that cutting cannot shift where the responses
        // end. It is copied, since the reader goes away with this call.
        return std::tuple(responses, reader.IsBroken(), std::string(AsText(reader.Rest())));
    });
}

// The security type, by how much the output is shorter than the input, and the cipher text.
void Decrypt(Input input) {
    static CSessionSecurityNone none;
    static CSessionSecurityXor xorWords({1, 2, 3, 4});
    static CSessionSecurityAesEcb aes({1, 2, 3, 4});
    static CSessionSecuritySM4 sm4({1, 2, 3, 4});
    ISessionSecurity* const transforms[] = {&none, &xorWords, &aes, &sm4};
    // A first byte of 6 gives 6 % 4 = 2, the AES transform. The same object encrypts again below,
    // so both directions share a key.
    ISessionSecurity& security = *transforms[input.TakeByte() % std::size(transforms)];
    const uint32_t dwShortBy = input.TakeByte();
    const ByteView text = input.Rest();
    const auto dwSize = static_cast<uint32_t>(text.size());

    // The output may be shorter than the text, down to nothing: 16 bytes that are to be short by
    // 20 give an empty buffer. Decrypt has to refuse or stay within it.
    Bytes plain(dwSize - std::min(dwSize, dwShortBy));
    uint32_t dwPlain = 0;
    if (!security.Decrypt(text.data(), dwSize, nullptr, plain.data(), plain.size(), &dwPlain)) {
        return;
    }
    // The length reported must be one that encrypts to exactly the size of the input, or the
    // second encryption would not fit its buffer.
    FUZZ_CHECK(dwPlain <= plain.size() && EncryptedLength(security.GetType(), dwPlain) == dwSize);

    // Only the last block's filling may come out otherwise.
    Bytes again(dwSize);
    uint32_t dwAgain = 0;
    FUZZ_CHECK(security.Encrypt(plain.data(), dwPlain, nullptr, again.data(), dwSize, &dwAgain));
    // Compares whole blocks of plain text only: with blocks of 16 bytes, 20 bytes of plain text
    // have the first 16 compared.
    FUZZ_CHECK(std::memcmp(again.data(), text.data(), dwPlain - dwPlain % kCipherBlockSize) == 0);
}

void DnsDatagram(Input input) {
    const auto response = DnsParseResponse(input.Rest());
    if (!response) return;
    const auto& question = response->question;
    FUZZ_CHECK(response->data.size() <= kDnsMaxAnswerSize);
    // The data of an address answer is a row of addresses without gaps, so its size has to be a
    // multiple of one address. No address at all passes.
    FUZZ_CHECK(question.type != DnsType::kA || response->data.size() % kDnsAddressSize == 0);
    if (question.name.empty()) return;

    // A DNS message starts with a header of 12 bytes, and the question's name comes right behind
    // it.
    constexpr size_t kQuestionOffset = 12;
    const auto query = DnsMakeQuery(response->wID, question);
    FUZZ_CHECK(query);
    const auto name = DnsExpandName(*query, kQuestionOffset);
    // A name that the parser accepts must survive being written into a query and read back, letter
    // for letter.
    FUZZ_CHECK(name && name->text == question.name);
}

void HttpReply(Input input) {
    const std::string_view head = AsText(
        TakeReply(input, [](ByteView bytes) { return HttpHeadBytesMissing(AsText(bytes)); }));
    FUZZ_CHECK(HttpStatusOf(head) < 1000);
    // Starts behind the head, which the first call has taken. The head remains a valid view, as
    // Input only moves its own view along. When no head was found it is empty, and the functions
    // here must cope with that.
    TakeReply(input, [head](ByteView bytes) { return HttpBodyBytesMissing(head, AsText(bytes)); });
    const AuthScheme scheme = OfferedAuthScheme(head);
    if (const auto challenge = NtlmChallengeOf(head)) {
        // A challenge is handed out only if NTLM is the scheme chosen, and its text must occur in
        // the head.
        FUZZ_CHECK(scheme == AuthScheme::kNtlm && head.find(*challenge) != head.npos);
    }
}

void IcmpReply(Input input) {
    constexpr uint16_t kIdentifier = 0x1234;
    ParseEchoReply(input.Rest(), kIdentifier);
    // Nothing is compared here; the call is made for any length, odd and zero included, to have
    // the memory accesses watched.
    InternetChecksum(input.Rest());
}

void JsonFile(Input input) {
    const auto overrides = ParseConfigOverrides(AsText(input.Rest()));
    if (!overrides) return;
    std::ranges::for_each(overrides->shared, CheckPair);
    for (const auto& [setting, conditions] : overrides->local) {
        // Conditions are names and values like the setting itself, so each goes through CheckPair
        // as well.
        FUZZ_CHECK(conditions.size() <= ConfigOverrides::kMaxConditions);
        CheckPair(setting);
        std::ranges::for_each(conditions, CheckPair);
    }
}

void MonitorFrames(Input input) {
    CheckThatCutsDoNotMatter(input, [](Input stream, size_t nPiece) {
        monitor::FrameReader reader;
        std::vector<std::pair<monitor::MessageType, monitor::Answer>> answers;
        while (!stream.IsEmpty() && !reader.IsBroken()) {
            ByteView piece = stream.Take(nPiece);
            // Next is asked again with the same piece until it yields nothing, since a piece may
            // finish more than one frame.
            while (const auto frame = reader.Next(piece)) {
                answers.emplace_back(frame->type, monitor::ParseAnswer(frame->text));
            }
        }
        // Reading stops once the reader is broken, so the frames before the damage must be the
        // same however the bytes were cut.
        return std::pair(answers, reader.IsBroken());
    });
    // The bare text too, since few changes to a frame's text keep its length right.
    monitor::ParseAnswer(input.Rest());
}

// The Base64 text or, behind a 0, the message that it stands for.
void NtlmChallenge(Input input) {
    // Emptiness is tested first because front() needs at least one byte.
    if (input.IsEmpty() || input.Rest().front() != 0) return AnswerChallenge(AsText(input.Rest()));
    input.TakeByte();
    std::vector<char> text(CBase64::EncodedLength(input.Rest().size()));
    // Encoding must fill the text exactly, so that the challenge passed on has no unused
    // characters at its end.
    FUZZ_CHECK(CBase64::Encode(input.Rest(), text) == static_cast<int>(text.size()));
    AnswerChallenge({text.data(), text.size()});
}

// As each of the replies, and as a relayed datagram.
void SocksReply(Input input) {
    // Kept before TakeReply moves the input on, so that each reader sees the bytes from the start.
    const ByteView bytes = input.Rest();
    IsSocks4Grant(bytes);
    Socks5MethodOf(bytes);
    IsSocks5Success(bytes);
    Socks5RelayOf(TakeReply(input, Socks5GrantBytesMissing));
    if (const auto farEnd = ReadRelayHeader(bytes)) {
        std::array<uint8_t, kRelayHeaderSize> header;
        WriteRelayHeader(header, *farEnd);
        // Written into an array of just the header's size, the far end must read back the same,
        // which shows that the header alone carries it.
        FUZZ_CHECK(ReadRelayHeader(header) == farEnd);
    }
}

void XmlFile(Input input) {
    // Any text may come in, and the result is dropped: the only demand is that parsing ends
    // without a fault.
    ParseLogConfig(AsText(input.Rest()));
}

}  // namespace fuzz
