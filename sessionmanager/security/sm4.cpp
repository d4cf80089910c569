#include "sessionmanager/security/sm4.h"

#include <algorithm>
#include <bit>

#include "baselib/byteorder.h"

namespace {

constexpr size_t kWords = 4;
using State = std::array<uint32_t, kWords>;

constexpr State kSystemParameter = {0xA3B1BAC6, 0x56AA3350, 0x677D9197, 0xB27022DC};
// The bytes of the fixed parameters CK count up in steps of this.
constexpr uint8_t kFixedParameterStep = 7;

// The standard's box is an inverse between two applications of one affine map.
constexpr uint8_t kPolynomial = 0xF5;
constexpr uint8_t kAffineConstant = 0xD3;

constexpr uint8_t Affine(uint8_t b) {
    return b ^ std::rotl(b, 1) ^ std::rotl(b, 3) ^ std::rotl(b, 6) ^ std::rotl(b, 7) ^
           kAffineConstant;
}

constexpr auto kBox = TabulateBytes<uint8_t>(
    [](uint8_t bValue) { return Affine(FieldInverse(Affine(bValue), kPolynomial)); });

// The box and the round's linear map, for the byte at each place of a word.
constexpr auto kRoundTables = [] {
    std::array<std::array<uint32_t, kBox.size()>, sizeof(uint32_t)> tables{};
    for (size_t nPlace = 0; nPlace < tables.size(); ++nPlace) {
        tables[nPlace] = TabulateBytes<uint32_t>([=](uint8_t bValue) {
            const uint32_t x = uint32_t{kBox[bValue]} << 8 * nPlace;
            return x ^ std::rotl(x, 2) ^ std::rotl(x, 10) ^ std::rotl(x, 18) ^ std::rotl(x, 24);
        });
    }
    return tables;
}();

// Each round waits for the one before, so only other blocks can keep the processor busy.
constexpr size_t kInterleavedBlocks = 3;

uint32_t RoundTransform(uint32_t dwWord) {
    uint32_t dwResult = 0;
#pragma GCC unroll 4
    for (size_t nPlace = 0; nPlace < kRoundTables.size(); ++nPlace) {
        dwResult ^= kRoundTables[nPlace][static_cast<uint8_t>(dwWord >> 8 * nPlace)];
    }
    return dwResult;
}

uint32_t KeyTransform(uint32_t dwWord) {
    uint32_t x = 0;
    for (size_t nPlace = 0; nPlace < sizeof(dwWord); ++nPlace) {
        x |= uint32_t{kBox[static_cast<uint8_t>(dwWord >> 8 * nPlace)]} << 8 * nPlace;
    }
    return x ^ std::rotl(x, 13) ^ std::rotl(x, 23);
}

// The sum of the words other than that one.
uint32_t Others(const State& state, size_t nWord) {
    return state[(nWord + 1) % kWords] ^ state[(nWord + 2) % kWords] ^ state[(nWord + 3) % kWords];
}

State Load(const uint8_t* pBlock) {
    State state;
#pragma GCC unroll 4
    for (size_t i = 0; i < kWords; ++i) {
        state[i] =
            VIDIZAVO::LoadBigEndian<uint32_t>({pBlock, kCipherBlockSize}, i * sizeof(uint32_t));
    }
    return state;
}

void StoreReversed(const State& state, uint8_t* pBlock) {
#pragma GCC unroll 4
    for (size_t i = 0; i < kWords; ++i) {
        VIDIZAVO::StoreBigEndian({pBlock, kCipherBlockSize}, i * sizeof(uint32_t),
                                 state[kWords - 1 - i]);
    }
}

template <size_t kBlocks>
void RunBlocks(const CSm4::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut) {
    State states[kBlocks];
#pragma GCC unroll 4
    for (size_t i = 0; i < kBlocks; ++i) {
        states[i] = Load(pIn + i * kCipherBlockSize);
    }
    for (size_t nRound = 0; nRound < keys.size(); nRound += kWords) {
#pragma GCC unroll 4
        for (size_t nWord = 0; nWord < kWords; ++nWord) {
#pragma GCC unroll 4
            for (State& state : states) {
                state[nWord] ^= RoundTransform(Others(state, nWord) ^ keys[nRound + nWord]);
            }
        }
    }
#pragma GCC unroll 4
    for (size_t i = 0; i < kBlocks; ++i) {
        StoreReversed(states[i], pOut + i * kCipherBlockSize);
    }
}

void Run(const CSm4::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) {
    size_t i = 0;
    for (; i + kInterleavedBlocks <= nBlocks; i += kInterleavedBlocks) {
        RunBlocks<kInterleavedBlocks>(keys, pIn + i * kCipherBlockSize,
                                      pOut + i * kCipherBlockSize);
    }
    for (; i < nBlocks; ++i) {
        RunBlocks<1>(keys, pIn + i * kCipherBlockSize, pOut + i * kCipherBlockSize);
    }
}

uint32_t FixedParameter(size_t nRound) {
    uint32_t dwParameter = 0;
    for (size_t i = 0; i < sizeof(dwParameter); ++i) {
        dwParameter = dwParameter << 8 | static_cast<uint8_t>((nRound * sizeof(dwParameter) + i) *
                                                              kFixedParameterStep);
    }
    return dwParameter;
}

}  // namespace

CSm4::CSm4(const CipherKey& key) {
    State state = Load(key.data());
    for (size_t i = 0; i < kWords; ++i) {
        state[i] ^= kSystemParameter[i];
    }
    for (size_t nRound = 0; nRound < m_encryptionKeys.size(); ++nRound) {
        const size_t nWord = nRound % kWords;
        state[nWord] ^= KeyTransform(Others(state, nWord) ^ FixedParameter(nRound));
        m_encryptionKeys[nRound] = state[nWord];
    }
    std::ranges::reverse_copy(m_encryptionKeys, m_decryptionKeys.begin());
}

void CSm4::Encrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const {
    Run(m_encryptionKeys, pIn, pOut, nBlocks);
}

void CSm4::Decrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const {
    Run(m_decryptionKeys, pIn, pOut, nBlocks);
}
