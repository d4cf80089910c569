#include "sessionmanager/security/aesinstructions.h"

#include <cpuid.h>
#include <wmmintrin.h>

// Only these functions get the instructions, so the library still loads where they are missing. A
// 32-bit host need not keep its stack aligned for them.
#define WITH_AES __attribute__((target("aes,sse2"), force_align_arg_pointer))

namespace {

// An instruction takes several cycles, during which those for other blocks can start.
constexpr size_t kInterleavedBlocks = 8;

WITH_AES inline __m128i Load(const uint8_t* pBlock) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock));
}

template <bool kDecrypt, size_t kBlocks>
WITH_AES void RunBlocks(const CAes128::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut) {
    __m128i states[kBlocks];
#pragma GCC unroll 8
    for (size_t i = 0; i < kBlocks; ++i) {
        states[i] = _mm_xor_si128(Load(pIn + i * kCipherBlockSize), Load(keys.front().data()));
    }
#pragma GCC unroll 9
    for (size_t nRound = 1; nRound + 1 < keys.size(); ++nRound) {
        const __m128i key = Load(keys[nRound].data());
#pragma GCC unroll 8
        for (__m128i& state : states) {
            state = kDecrypt ? _mm_aesdec_si128(state, key) : _mm_aesenc_si128(state, key);
        }
    }
    const __m128i key = Load(keys.back().data());
#pragma GCC unroll 8
    for (size_t i = 0; i < kBlocks; ++i) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(pOut + i * kCipherBlockSize),
            kDecrypt ? _mm_aesdeclast_si128(states[i], key) : _mm_aesenclast_si128(states[i], key));
    }
}

template <bool kDecrypt>
WITH_AES void Run(const CAes128::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut,
                  size_t nBlocks) {
    size_t i = 0;
    for (; i + kInterleavedBlocks <= nBlocks; i += kInterleavedBlocks) {
        RunBlocks<kDecrypt, kInterleavedBlocks>(keys, pIn + i * kCipherBlockSize,
                                                pOut + i * kCipherBlockSize);
    }
    for (; i < nBlocks; ++i) {
        RunBlocks<kDecrypt, 1>(keys, pIn + i * kCipherBlockSize, pOut + i * kCipherBlockSize);
    }
}

}  // namespace

bool HasAesInstructions() {
    constexpr unsigned kFeatureLeaf = 1;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx) && (ecx & bit_AES) && (edx & bit_SSE2);
}

void EncryptWithInstructions(const CAes128::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut,
                             size_t nBlocks) {
    Run<false>(keys, pIn, pOut, nBlocks);
}

void DecryptWithInstructions(const CAes128::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut,
                             size_t nBlocks) {
    Run<true>(keys, pIn, pOut, nBlocks);
}
