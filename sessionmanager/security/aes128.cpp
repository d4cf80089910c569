#include "sessionmanager/security/aes128.h"

#include <algorithm>
#include <bit>

#include "baselib/byteorder.h"
#include "sessionmanager/security/aesinstructions.h"

namespace {

using VIDIZAVO::LoadLittleEndian;
using VIDIZAVO::StoreLittleEndian;

constexpr uint8_t kPolynomial = 0x1B;
constexpr uint8_t kAffineConstant = 0x63;

// The state has as many rows as columns. A column is a word with row 0 in its lowest byte.
constexpr size_t kColumns = 4;
using State = std::array<uint32_t, kColumns>;

constexpr auto kBox = TabulateBytes<uint8_t>([](uint8_t bValue) {
    const uint8_t b = FieldInverse(bValue, kPolynomial);
    return static_cast<uint8_t>(b ^ std::rotl(b, 1) ^ std::rotl(b, 2) ^ std::rotl(b, 3) ^
                                std::rotl(b, 4) ^ kAffineConstant);
});

constexpr auto kInverseBox = [] {
    std::array<uint8_t, kBox.size()> inverse{};
    for (size_t i = 0; i < kBox.size(); ++i) {
        inverse[kBox[i]] = static_cast<uint8_t>(i);
    }
    return inverse;
}();

// What the cipher and its equivalent inverse differ in.
struct Direction {
    constexpr Direction(const std::array<uint8_t, 256>& substitution,
                        std::array<uint8_t, kColumns> mixFactors, size_t nShift)
        : box(substitution), nRowShift(nShift) {
        mixed = TabulateBytes<uint32_t>([&](uint8_t bValue) {
            auto column = mixFactors;
            for (uint8_t& bFactor : column) {
                bFactor = FieldMultiply(substitution[bValue], bFactor, kPolynomial);
            }
            return LoadLittleEndian<uint32_t>(column);
        });
    }

    std::array<uint8_t, 256> box;
    // What a byte of row 0 adds to its column once substituted and mixed. For each further row the
    // word turns by one byte.
    std::array<uint32_t, 256> mixed{};
    size_t nRowShift;
};

constexpr Direction kForward(kBox, {2, 1, 1, 3}, 1);
constexpr Direction kBackward(kInverseBox, {14, 9, 13, 11}, kColumns - 1);

uint32_t LoadColumn(const uint8_t* pBlock, size_t nColumn) {
    return LoadLittleEndian<uint32_t>({pBlock, kCipherBlockSize}, nColumn * sizeof(uint32_t));
}

void StoreColumn(uint8_t* pBlock, size_t nColumn, uint32_t dwColumn) {
    StoreLittleEndian({pBlock, kCipherBlockSize}, nColumn * sizeof(uint32_t), dwColumn);
}

// Takes each row's byte from the column that it is shifted from, and looks it up in the table.
template <typename Table>
uint32_t Combine(const Table& table, const State& state, size_t nColumn, size_t nRowShift) {
    uint32_t dwColumn = 0;
    for (int nRow = 0; nRow < int{kColumns}; ++nRow) {
        const auto bValue =
            static_cast<uint8_t>(state[(nColumn + nRow * nRowShift) % kColumns] >> 8 * nRow);
        dwColumn ^= std::rotl(uint32_t{table[bValue]}, 8 * nRow);
    }
    return dwColumn;
}

uint32_t SubstituteWord(uint32_t dwWord) {
    return Combine(kBox, {dwWord}, 0, 0);
}

void RunPortable(const Direction& direction, const CAes128::RoundKeys& keys, const uint8_t* pIn,
                 uint8_t* pOut, size_t nBlocks) {
    for (; nBlocks > 0; --nBlocks, pIn += kCipherBlockSize, pOut += kCipherBlockSize) {
        State state;
        for (size_t i = 0; i < kColumns; ++i) {
            state[i] = LoadColumn(pIn, i) ^ LoadColumn(keys.front().data(), i);
        }
        for (size_t nRound = 1; nRound + 1 < keys.size(); ++nRound) {
            const State before = state;
            for (size_t i = 0; i < kColumns; ++i) {
                state[i] = Combine(direction.mixed, before, i, direction.nRowShift) ^
                           LoadColumn(keys[nRound].data(), i);
            }
        }
        for (size_t i = 0; i < kColumns; ++i) {
            StoreColumn(pOut, i,
                        Combine(direction.box, state, i, direction.nRowShift) ^
                            LoadColumn(keys.back().data(), i));
        }
    }
}

CAes128::RoundKeys ExpandKey(const CipherKey& key) {
    CAes128::RoundKeys keys{key};
    uint8_t bRoundConstant = 1;
    for (size_t nRound = 1; nRound < keys.size(); ++nRound) {
        const uint8_t* pBefore = keys[nRound - 1].data();
        uint32_t dwWord =
            SubstituteWord(std::rotr(LoadColumn(pBefore, kColumns - 1), 8)) ^ bRoundConstant;
        for (size_t i = 0; i < kColumns; ++i) {
            dwWord ^= LoadColumn(pBefore, i);
            StoreColumn(keys[nRound].data(), i, dwWord);
        }
        bRoundConstant = FieldMultiply(bRoundConstant, 2, kPolynomial);
    }
    return keys;
}

CAes128::RoundKeys InvertKeys(CAes128::RoundKeys keys) {
    std::ranges::reverse(keys);
    for (size_t nRound = 1; nRound + 1 < keys.size(); ++nRound) {
        for (size_t i = 0; i < kColumns; ++i) {
            // Substituted first, since the table undoes that before it unmixes.
            const uint32_t dwWord = SubstituteWord(LoadColumn(keys[nRound].data(), i));
            StoreColumn(keys[nRound].data(), i, Combine(kBackward.mixed, {dwWord}, 0, 0));
        }
    }
    return keys;
}

}  // namespace

CAes128::CAes128(const CipherKey& key, Engine engine)
    : m_encryptionKeys(ExpandKey(key)),
      m_decryptionKeys(InvertKeys(m_encryptionKeys)),
      m_bUseInstructions(engine == Engine::kFastest && HasAesInstructions()) {}

void CAes128::Encrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const {
    if (m_bUseInstructions) {
        EncryptWithInstructions(m_encryptionKeys, pIn, pOut, nBlocks);
    } else {
        RunPortable(kForward, m_encryptionKeys, pIn, pOut, nBlocks);
    }
}

void CAes128::Decrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const {
    if (m_bUseInstructions) {
        DecryptWithInstructions(m_decryptionKeys, pIn, pOut, nBlocks);
    } else {
        RunPortable(kBackward, m_decryptionKeys, pIn, pOut, nBlocks);
    }
}
