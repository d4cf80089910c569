/*
 * Holds the AES-128 and SM4 block ciphers against OpenSSL on random keys and data. The test makes
 * a key and 1 to 40 blocks, and the helper compares both directions with OpenSSL's result for the
 * same input.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "sessionmanager/security/aes128.h"
#include "sessionmanager/security/sm4.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <typename Cipher>
void ExpectSameAs(const EVP_CIPHER* pReference, const Cipher& cipher, const CipherKey& key,
                  const Bytes& plain) {
    // The smart pointer frees the context also when an assertion returns early.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> pContext(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Bytes expected(plain.size());
    int nLength = 0;
    ASSERT_TRUE(EVP_EncryptInit(pContext.get(), pReference, key.data(), nullptr));
    // Only whole blocks go in and the final step is left out, so no padding is added and the
    // output is as long as the input.
    ASSERT_TRUE(
        EVP_EncryptUpdate(pContext.get(), expected.data(), &nLength, plain.data(), plain.size()));

    Bytes output(plain.size());
    cipher.Encrypt(plain.data(), output.data(), plain.size() / kCipherBlockSize);
    EXPECT_EQ(output, expected);
    // Decrypts OpenSSL's output and not its own, so that mistakes in both directions cannot cancel
    // out.
    cipher.Decrypt(expected.data(), output.data(), plain.size() / kCipherBlockSize);
    EXPECT_EQ(output, plain);
}

TEST(BlockCiphers, AgreeWithOpenSsl) {
    // Seeded by default, so each run repeats the same data.
    std::mt19937 random;
    for (size_t nBlocks = 1; nBlocks <= 40; ++nBlocks) {
        SCOPED_TRACE(nBlocks);
        CipherKey key;
        Bytes plain(nBlocks * kCipherBlockSize);
        std::ranges::generate(key, std::ref(random));
        std::ranges::generate(plain, std::ref(random));
        ExpectSameAs(EVP_aes_128_ecb(), CAes128(key), key, plain);
        ExpectSameAs(EVP_aes_128_ecb(), CAes128(key, CAes128::Engine::kPortable), key, plain);
        ExpectSameAs(EVP_sm4_ecb(), CSm4(key), key, plain);
    }
}

}  // namespace
