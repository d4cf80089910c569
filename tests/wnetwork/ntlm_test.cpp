#include <gtest/gtest.h>

#include <algorithm>

#include "baselib/byteorder.h"
#include "platform/text.h"
#include "tests/support/hex.h"
#include "wnetwork/proxy/base64.h"
#include "wnetwork/proxy/md4.h"
#include "wnetwork/proxy/ntlmauth.h"

namespace WNET_NETWORK {
namespace {

using test::FromHex;
using test::ToHex;
using VIDIZAVO::AsBytes;

DesBlock Block(std::string_view hex) {
    DesBlock block;
    std::ranges::copy(FromHex(hex), block.begin());
    return block;
}

std::string Encoded(std::span<const uint8_t> bytes) {
    std::string text(CBase64::EncodedLength(bytes.size()), '?');
    EXPECT_EQ(CBase64::Encode(bytes, text), static_cast<int>(text.size()));
    return text;
}

std::string DecodedToHex(std::string_view text) {
    std::vector<uint8_t> bytes(text.size() * 3 / 4);
    bytes.resize(CBase64::Decode(text, bytes));
    return ToHex(bytes);
}

// The message in hexadecimal; empty when it is refused.
std::string Authenticate(std::string_view user, std::string_view password, std::string_view domain,
                         std::string_view challengeHex) {
    std::string text(1019, '?');
    text.resize(CNtlmAuth::BuildAuthenticateMessage(user, password, domain, "PC",
                                                    Encoded(FromHex(challengeHex)), text));
    return DecodedToHex(text);
}

// The server's eight bytes are those of the published example.
std::string Challenge(const std::string& targetField, const std::string& payload = "") {
    return "4e544c4d53535000 02000000" + targetField + "05820000 0123456789abcdef" + payload;
}

TEST(Base64, MatchesRfc4648AndKeepsToItsBuffers) {
    const std::string_view encodings[] = {"",         "Zg==",     "Zm8=",    "Zm9v",
                                          "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    for (size_t i = 0; i < std::size(encodings); ++i) {
        const auto plain = AsBytes("foobar").first(i);
        EXPECT_EQ(Encoded(plain), encodings[i]);
        EXPECT_EQ(DecodedToHex(encodings[i]), ToHex(plain));
    }
    EXPECT_EQ(Encoded(FromHex("fbffbf")), "+/+/");
    EXPECT_EQ(DecodedToHex("Zm9vYm"), "666f6f");
    EXPECT_EQ(DecodedToHex("===="), "");

    char text[3];
    uint8_t bytes[2];
    EXPECT_EQ(CBase64::Encode(AsBytes("f"), text), -1);
    EXPECT_EQ(CBase64::Decode("Zg==", bytes), -1);
}

TEST(Md4, MatchesRfc1320) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [text, digest] : vectors) {
        EXPECT_EQ(ToHex(Md4(AsBytes(text))), digest) << text;
    }
}

TEST(Des, MatchesThePublishedVectors) {
    DesContext des;
    DesSetKey(des, Block("0123456789abcdef"));
    EXPECT_EQ(ToHex(DesCryptEcb(des, Block("4e6f772069732074"))), "3fa40e8a984d4815");

    // Rivest's iteration, in which no single wrong table entry goes unseen.
    DesBlock block = Block("9474b8e8c73bca7d");
    for (int i = 0; i < 16; ++i) {
        DesSetKey(des, block);
        block = i % 2 == 0 ? DesCryptEcb(des, block) : DesDecryptEcb(des, block);
    }
    EXPECT_EQ(ToHex(block), "1b1a2ddb4c642438");

    // The example of NIST SP 800-67, with its spelling.
    TripleDesContext triple;
    TripleDesSetKeys(triple, Block("0123456789abcdef"), Block("23456789abcdef01"),
                     Block("456789abcdef0123"));
    std::array<uint8_t, 24> buffer;
    EXPECT_EQ(TripleDesCryptBuffer(triple, AsBytes("The qufck brown fox jump"), buffer), 24U);
    EXPECT_EQ(ToHex(buffer), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");

    TripleDesSetKeys(triple, Block("0123456789abcdef"), Block("23456789abcdef01"));
    EXPECT_EQ(TripleDesCryptBuffer(triple, AsBytes("123456789"), buffer), 16U);
    EXPECT_EQ(TripleDesDecryptBuffer(triple, std::span(buffer).first(16), buffer), 16U);
    EXPECT_EQ(ToHex(std::span(buffer).first(16)), "31323334353637383900000000000000");
    EXPECT_FALSE(TripleDesCryptBuffer(triple, AsBytes("123456789"), std::span(buffer).first(15)));
}

TEST(Ntlm, BuildsTheMessagesOfThePublishedExample) {
    std::string text(48, '?');
    ASSERT_EQ(CNtlmAuth::BuildNegotiateMessage("", "PC1", text), 48);
    EXPECT_EQ(DecodedToHex(text),
              ToHex(FromHex(
                  "4e544c4d53535000 01000000 07b20000 0000000000000000 0300030020000000 504331")));

    const std::string expected = ToHex(FromHex(
        "4e544c4d53535000 03000000 180018004e000000 1800180066000000 0200020040000000"
        "0800080042000000 040004004a000000 000000007e000000 058280a2 4400 5500730065007200 50004300"
        "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13"
        "67c43011f30298a2ad35ece64f16331c44bdbed927841f94"));
    EXPECT_EQ(Authenticate("User", "Password", "", Challenge("0200020020000000", "4400")),
              expected);
    EXPECT_EQ(Authenticate("User", "Password", "D", Challenge("0000000000000000")), expected);
}

TEST(Ntlm, HashesThePasswordsUtf16Units) {
    // Where the code page has no such characters, the test has nothing to show.
    const std::wstring password = L"\u00e4\U0001F511";
    const std::string ansi = platform::WideToAnsi(password);
    if (platform::AnsiToWide(ansi) != password) GTEST_SKIP();
    Md4Digest hash;
    ASSERT_EQ(CNtlmAuth::NtHash(ansi, hash), 0);
    EXPECT_EQ(hash, Md4(FromHex("e400 3dd8 11dd")));
}

TEST(Ntlm, RefusesWhatItCannotAnswer) {
    const std::string good = Challenge("0000000000000000");
    EXPECT_NE(Authenticate("u", "p", "", good), "");
    EXPECT_EQ(Authenticate("u", "", "", good), "");
    EXPECT_EQ(Authenticate(std::string(199, 'u'), "p", "", good), "");
    EXPECT_EQ(Authenticate(std::string(198, 'u'), "p", "D", good), "") << "beyond 512 bytes";

    const std::string challenges[] = {
        "",
        good.substr(0, good.size() - 2),
        Challenge("0400040020000000", "4400"),
        Challenge("02000200ffffffff", "4400"),
        good + std::string(1000, '0'),
    };
    for (const std::string& challenge : challenges) {
        EXPECT_EQ(Authenticate("u", "p", "", challenge), "") << challenge;
    }

    std::string text(1019, '?');
    EXPECT_EQ(CNtlmAuth::BuildNegotiateMessage("", std::string(225, 'h'), text), 0);
    EXPECT_EQ(CNtlmAuth::BuildNegotiateMessage("", "PC1", std::span(text).first(47)), 0);
}

}  // namespace
}  // namespace WNET_NETWORK
