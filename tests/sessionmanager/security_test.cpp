/*
 * Checks the block ciphers and, on top of them, the session transforms and the loading of their
 * keys. The cipher tests call the classes directly, with fixed vectors and with random blocks. The
 * session tests first load keys from a configuration, then run one operation at a time through
 * Apply, which gives it a buffer of a chosen size. Loaded keys belong to the whole process, not to
 * an object, so the fixture unloads them after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

#include "framework/configcenter.h"
#include "sessionmanager/security/transforms.h"
#include "tests/support/hex.h"

namespace {

using test::FromHex;
using test::ToHex;
using Bytes = std::vector<uint8_t>;

// The hex must give exactly as many bytes as a key holds, because the copy checks no bound.
CipherKey Key(std::string_view hex) {
    CipherKey key;
    std::ranges::copy(FromHex(hex), key.begin());
    return key;
}

// Uses one buffer for input and output, so it also checks that a cipher may write over what it
// reads.
template <typename Cipher>
void ExpectVector(const Cipher& cipher, std::string_view plain, std::string_view enciphered) {
    Bytes block = FromHex(plain);
    cipher.Encrypt(block.data(), block.data(), 1);
    EXPECT_EQ(ToHex(block), enciphered);
    cipher.Decrypt(block.data(), block.data(), 1);
    EXPECT_EQ(ToHex(block), plain);
}

// Into a buffer of exactly that room.
std::optional<Bytes> Apply(decltype(&ISessionSecurity::Encrypt) operation, uint8_t bType,
                           Bytes input, size_t nRoom) {
    Bytes output(nRoom);
    // The data pointer of an empty vector may be null, so this byte lends its address to an empty
    // input or output.
    uint8_t bNothing = 0;
    uint32_t dwUsed = 0;
    if (!(GetSessionSecurity(bType)->*operation)(
            input.empty() ? &bNothing : input.data(), input.size(), nullptr,
            nRoom ? output.data() : &bNothing, nRoom, &dwUsed)) {
        return std::nullopt;
    }
    EXPECT_LE(dwUsed, nRoom);
    // The room can exceed the result: a decrypted block of 16 bytes may hold a message of one.
    output.resize(dwUsed);
    return output;
}

std::string Encrypted(uint8_t bType, std::string_view hex) {
    const Bytes plain = FromHex(hex);
    return ToHex(
        Apply(&ISessionSecurity::Encrypt, bType, plain, EncryptedLength(bType, plain.size()))
            .value());
}

class SessionSecurity : public testing::Test {
protected:
    // Without this the next test's load would succeed but keep the keys of this one.
    ~SessionSecurity() override { UnloadSessionKeys(); }

    CConfigCenter m_config{nullptr};
};

TEST(BlockCiphers, MatchThePublishedVectors) {
    for (const auto engine : {CAes128::Engine::kFastest, CAes128::Engine::kPortable}) {
        ExpectVector(CAes128(Key("000102030405060708090a0b0c0d0e0f"), engine),
                     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a");
    }
    ExpectVector(CSm4(Key("0123456789abcdeffedcba9876543210")), "0123456789abcdeffedcba9876543210",
                 "681edf34d206965e86b3e94f536e4246");
}

// Blocks are enciphered apart, so many at once must give what each gives alone, and both AES
// engines the same.
TEST(BlockCiphers, TakeManyBlocksAsEachAloneAndBack) {
    std::mt19937 random;
    const auto expectBlockwise = [](const auto& cipher, const Bytes& plain) {
        const size_t nBlocks = plain.size() / kCipherBlockSize;
        Bytes all(plain.size());
        cipher.Encrypt(plain.data(), all.data(), nBlocks);
        for (size_t i = 0; i < nBlocks; ++i) {
            uint8_t block[kCipherBlockSize];
            cipher.Encrypt(&plain[i * kCipherBlockSize], block, 1);
            EXPECT_TRUE(std::equal(block, std::end(block), &all[i * kCipherBlockSize])) << i;
        }
        Bytes back(plain.size());
        cipher.Decrypt(all.data(), back.data(), nBlocks);
        EXPECT_EQ(back, plain);
        // Returned so that the caller can compare the two AES engines with each other.
        return all;
    };
    for (size_t nBlocks = 1; nBlocks <= 40; ++nBlocks) {
        SCOPED_TRACE(nBlocks);
        CipherKey key;
        Bytes plain(nBlocks * kCipherBlockSize);
        std::ranges::generate(key, std::ref(random));
        std::ranges::generate(plain, std::ref(random));
        EXPECT_EQ(expectBlockwise(CAes128(key), plain),
                  expectBlockwise(CAes128(key, CAes128::Engine::kPortable), plain));
        expectBlockwise(CSm4(key), plain);
    }
}

TEST_F(SessionSecurity, EveryLengthComesBackAndNeedsExactlyItsRoom) {
    ASSERT_TRUE(LoadSessionKeys(&m_config));
    // Ends at the first invalid type, which is 4, as the last check of this test confirms.
    for (uint8_t bType = 0; IsValidSecurityType(bType); ++bType) {
        for (Bytes plain; plain.size() < 200; plain.push_back(plain.size() + 1)) {
            SCOPED_TRACE(testing::Message()
                         << "type " << int{bType} << ", length " << plain.size());
            // A block cipher sends one count byte and then whole blocks: 17 bytes of plain text
            // become 1 + 32.
            const size_t nLength = EncryptedLength(bType, plain.size());
            const auto enciphered = Apply(&ISessionSecurity::Encrypt, bType, plain, nLength);
            ASSERT_EQ(enciphered.value().size(), nLength);
            // Decryption needs room for the whole blocks, though not for the count byte: one byte
            // of plain text travels as 17 and needs 16 to come back.
            const size_t nBody = bType >= SESSION_SECURITY_AES_ECB ? nLength - 1 : nLength;
            ASSERT_EQ(Apply(&ISessionSecurity::Decrypt, bType, *enciphered, nBody), plain);
            // An empty message can need no room at all, and one less than zero would wrap.
            if (plain.empty()) continue;
            ASSERT_FALSE(Apply(&ISessionSecurity::Encrypt, bType, plain, nLength - 1));
            ASSERT_FALSE(Apply(&ISessionSecurity::Decrypt, bType, *enciphered, nBody - 1));
        }
    }
    EXPECT_EQ(GetSessionSecurity(4), nullptr);
}

TEST_F(SessionSecurity, RefusesWhatTheFramingCannotHaveProduced) {
    ASSERT_TRUE(LoadSessionKeys(&m_config));
    // 32 digits are 16 bytes, one cipher block.
    const std::string block(32, '0');
    for (const uint8_t bType : {SESSION_SECURITY_AES_ECB, SESSION_SECURITY_SM4_ECB}) {
        // In turn: no count byte, a count without its block, 16 bytes where a count and a block
        // take 17, a count of 16 where 15 is the most, and a byte too many. The room of 64 is
        // ample, so only the framing can be the reason to refuse.
        for (const std::string& hex :
             {std::string(), std::string("01"), block, "10" + block, "00" + block + "00"}) {
            EXPECT_FALSE(Apply(&ISessionSecurity::Decrypt, bType, FromHex(hex), 64)) << hex;
        }
    }
}

TEST_F(SessionSecurity, KeysAreReadOnceAndNeverFallBackToTheDefaults) {
    ASSERT_TRUE(LoadSessionKeys(&m_config));
    m_config.Set("SessionXorKey", "0102A0b0");
    m_config.Set("SessionSecurityKey", "000102030405060708090a0b0c0d0e0f");
    // Loading again succeeds but changes nothing: the results below still come from the keys of
    // the first load.
    ASSERT_TRUE(LoadSessionKeys(&m_config));
    // Zeros bring out the XOR key itself. The last two bytes do not fill a group of four and pass
    // unchanged.
    EXPECT_EQ(Encrypted(SESSION_SECURITY_XOR, "00000000 1122"), "5e31d0961122");
    // As "openssl enc -aes-128-ecb" and "-sm4-ecb" give for the padded block.
    EXPECT_EQ(Encrypted(SESSION_SECURITY_AES_ECB, "61"), "01ac5f9e646f67b8a37ca028e6f3369e8a");
    EXPECT_EQ(Encrypted(SESSION_SECURITY_SM4_ECB, "61"), "01047768d2cbfc4f3a0be3a902f5072e42");

    // Only unloading makes the next load read the configuration again.
    UnloadSessionKeys();
    ASSERT_TRUE(LoadSessionKeys(&m_config));
    EXPECT_EQ(Encrypted(SESSION_SECURITY_XOR, "00000000"), "0102a0b0");
    // The text fills its block, so the count is 00 and the rest is the plain cipher's result.
    EXPECT_EQ(Encrypted(SESSION_SECURITY_AES_ECB, "00112233445566778899aabbccddeeff"),
              "0069c4e0d86a7b0430d8cdb78070b4c55a");

    // Needed before the loop, since a load on top of loaded keys succeeds without looking at the
    // setting.
    UnloadSessionKeys();
    // A key is exactly eight hex digits: seven, nine or ten are refused, and so are a letter
    // beyond f, a sign, a space and a 0x prefix.
    for (const char* pszKey : {"", "0102a0b", "0102a0b00", "0102a0b000", "0102a0bg", "-102a0b0",
                               " 102a0b0", "0x02a0b0"}) {
        m_config.Set("SessionXorKey", pszKey);
        EXPECT_FALSE(LoadSessionKeys(&m_config)) << pszKey;
        // After a failed load not even the type without encryption is to be had, so no session can
        // go on in the clear.
        EXPECT_EQ(GetSessionSecurity(SESSION_SECURITY_NONE), nullptr);
    }
}

}  // namespace
