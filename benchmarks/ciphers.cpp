/*
 * Encrypts one message over and over and reports the bytes a second, either through the library's
 * ISessionSecurity or through OpenSSL's EVP calls. The task's subject picks the side. Both sides
 * hand their call to the same timing loop and use the same key, so the figures differ only by the
 * cipher code and its call overhead.
 */
#include <openssl/evp.h>

#include <numeric>
#include <vector>

#include "benchmarks/links.h"
#include "benchmarks/roles.h"
#include "sessionmanager/security/transforms.h"

namespace {

constexpr Seconds kSampleTime(0.25);
constexpr CipherKey kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// So that reading the clock does not count.
constexpr size_t kMessagesPerStep = 256;

using Buffer = std::vector<uint8_t>;

template <typename Encrypt>
double BytesPerSecond(size_t nSize, Encrypt encrypt) {
    Buffer in(nSize);
    Buffer out(nSize + kCipherBlockSize);
    // Equal blocks would all find the same table entries.
    std::iota(in.begin(), in.end(), uint8_t{0});
    return RateOf(kSampleTime, [&] {
        for (size_t i = 0; i < kMessagesPerStep; ++i) {
            Require(encrypt(in, out), "cannot encrypt");
        }
        // Bytes, not messages: with 1424 bytes each, 364,544 bytes pass between two looks at the
        // clock.
        return kMessagesPerStep * nSize;
    });
}

double WithKestrum(ISessionSecurity& security, size_t nSize) {
    return BytesPerSecond(nSize, [&](const Buffer& in, Buffer& out) {
        uint32_t dwUsed = 0;
        return security.Encrypt(in.data(), in.size(), nullptr, out.data(), out.size(), &dwUsed);
    });
}

double WithOpenSsl(const EVP_CIPHER* pCipher, size_t nSize) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> pContext(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    Require(EVP_EncryptInit_ex(pContext.get(), pCipher, nullptr, kKey.data(), nullptr),
            "OpenSSL lacks the cipher");
    // One context serves all the messages and is never finalised, so no padding is written. A size
    // that is no multiple of 16 would leave a remainder for the next call, which could then write
    // up to 15 bytes more than it was given.
    return BytesPerSecond(nSize, [&](const Buffer& in, Buffer& out) {
        int nUsed = 0;
        return EVP_EncryptUpdate(pContext.get(), out.data(), &nUsed, in.data(), in.size());
    });
}

void Encrypt(const Task& task, ISessionSecurity&& security, const EVP_CIPHER* pCipher) {
    Report(task.subject == kOpenSsl ? WithOpenSsl(pCipher, task.nAmount)
                                    : WithKestrum(security, task.nAmount));
}

}  // namespace

void EncryptAes(const Task& task) {
    Encrypt(task, CSessionSecurityAesEcb(kKey), EVP_aes_128_ecb());
}

void EncryptSm4(const Task& task) {
    Encrypt(task, CSessionSecuritySM4(kKey), EVP_sm4_ecb());
}
