#include "wnetwork/proxy/des.h"

#include <algorithm>
#include <utility>

#include "baselib/byteorder.h"

namespace WNET_NETWORK {
namespace {

constexpr unsigned kBlockBits = 64;
constexpr unsigned kHalfBlockBits = 32;
constexpr unsigned kKeyBits = 56;
constexpr unsigned kHalfKeyBits = 28;
constexpr unsigned kSubkeyBits = 48;
constexpr unsigned kBoxInputBits = 6;
constexpr unsigned kBoxOutputBits = 4;

// The standard's tables. They count bits from 1, the most significant.
// clang-format off
constexpr uint8_t kInitialPermutation[] = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6,  64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17,  9, 1,  59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kExpansion[] = {
    32,  1,  2,  3,  4,  5,   4,  5,  6,  7,  8,  9,   8,  9, 10, 11, 12, 13,  12, 13, 14, 15, 16, 17,
    16, 17, 18, 19, 20, 21,  20, 21, 22, 23, 24, 25,  24, 25, 26, 27, 28, 29,  28, 29, 30, 31, 32,  1};
constexpr uint8_t kRoundPermutation[] = {
    16,  7, 20, 21, 29, 12, 28, 17,   1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9,  19, 13, 30,  6, 22, 11,  4, 25};
constexpr uint8_t kKeyChoice1[] = {
    57, 49, 41, 33, 25, 17,  9,   1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27,  19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,   7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29,  21, 13,  5, 28, 20, 12,  4};
constexpr uint8_t kKeyChoice2[] = {
    14, 17, 11, 24,  1,  5,   3, 28, 15,  6, 21, 10,  23, 19, 12,  4, 26,  8,  16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55,  30, 40, 51, 45, 33, 48,  44, 49, 39, 56, 34, 53,  46, 42, 50, 36, 29, 32};
constexpr uint8_t kKeyRotations[] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// A row of sixteen four-bit entries is one word, first entry first.
constexpr uint64_t kBoxes[][4] = {
    {0xE4D12FB83A6C5907, 0x0F74E2D1A6CB9538, 0x41E8D62BFC973A50, 0xFC8249175B3EA06D},
    {0xF18E6B34972DC05A, 0x3D47F28EC01A69B5, 0x0E7BA4D158C6932F, 0xD8A13F42B67C05E9},
    {0xA09E63F51DC7B428, 0xD709346A285ECBF1, 0xD6498F30B12C5AE7, 0x1AD069874FE3B52C},
    {0x7DE3069A1285BC4F, 0xD8B56F03472C1AE9, 0xA690CB7DF13E5284, 0x3F06A1D8945BC72E},
    {0x2C417AB6853FD0E9, 0xEB2C47D150FA3986, 0x421BAD78F9C5630E, 0xB8C71E2D6F09A453},
    {0xC1AF92680D34E75B, 0xAF427C9561DE0B38, 0x9EF528C3704A1DB6, 0x432C95FABE17608D},
    {0x4B2EF08D3C975A61, 0xD0B7491AE35C2F86, 0x14BDC37EAF680592, 0x6BD814A7950FE23C},
    {0xD2846FB1A93E50C7, 0x1FD8A374C56B0E92, 0x7B419CE206ADF358, 0x21E74A8DFC90356B}};
// clang-format on

constexpr auto kFinalPermutation = [] {
    std::array<uint8_t, kBlockBits> inverse{};
    for (unsigned i = 0; i < kBlockBits; ++i) {
        inverse[kInitialPermutation[i] - 1] = static_cast<uint8_t>(i + 1);
    }
    return inverse;
}();

constexpr uint64_t LowBits(uint64_t nValue, unsigned nCount) {
    return nValue & ((uint64_t{1} << nCount) - 1);
}

uint64_t Permute(uint64_t nInput, unsigned nInputBits, std::span<const uint8_t> table) {
    uint64_t nOutput = 0;
    for (const uint8_t bPosition : table) {
        nOutput = nOutput << 1 | LowBits(nInput >> (nInputBits - bPosition), 1);
    }
    return nOutput;
}

// The input's outer bits choose the row and its inner ones the column.
uint64_t Substitute(std::span<const uint64_t> box, uint64_t nInput) {
    const uint64_t nRow = box[(nInput >> (kBoxInputBits - 1)) << 1 | LowBits(nInput, 1)];
    const uint64_t nColumn = LowBits(nInput >> 1, kBoxOutputBits);
    return (nRow << nColumn * kBoxOutputBits) >> (kBlockBits - kBoxOutputBits);
}

uint64_t Feistel(uint64_t nHalf, uint64_t nSubkey) {
    const uint64_t nMixed = Permute(nHalf, kHalfBlockBits, kExpansion) ^ nSubkey;
    uint64_t nOutput = 0;
    unsigned nBitsLeft = kSubkeyBits;
    for (const auto& box : kBoxes) {
        nBitsLeft -= kBoxInputBits;
        nOutput = nOutput << kBoxOutputBits |
                  Substitute(box, LowBits(nMixed >> nBitsLeft, kBoxInputBits));
    }
    return Permute(nOutput, kHalfBlockBits, kRoundPermutation);
}

DesBlock RunRounds(const DesContext::Subkeys& subkeys, DesBlock block) {
    const uint64_t nInput =
        Permute(VIDIZAVO::LoadBigEndian<uint64_t>(block), kBlockBits, kInitialPermutation);
    uint64_t nLeft = nInput >> kHalfBlockBits;
    uint64_t nRight = LowBits(nInput, kHalfBlockBits);
    for (const uint64_t nSubkey : subkeys) {
        nLeft = std::exchange(nRight, nLeft ^ Feistel(nRight, nSubkey));
    }
    VIDIZAVO::StoreBigEndian(
        block, 0, Permute(nRight << kHalfBlockBits | nLeft, kBlockBits, kFinalPermutation));
    return block;
}

uint64_t RotateHalfKey(uint64_t nHalf, unsigned nCount) {
    return LowBits(nHalf << nCount | nHalf >> (kHalfKeyBits - nCount), kHalfKeyBits);
}

std::optional<size_t> RunBuffer(decltype(TripleDesCryptEcb)& cipher,
                                const TripleDesContext& context, std::span<const uint8_t> input,
                                std::span<uint8_t> output) {
    const size_t nLength = (input.size() + kDesBlockSize - 1) / kDesBlockSize * kDesBlockSize;
    if (output.size() < nLength) return std::nullopt;
    for (size_t i = 0; i < nLength; i += kDesBlockSize) {
        DesBlock block{};
        std::copy_n(&input[i], std::min(kDesBlockSize, input.size() - i), block.begin());
        std::ranges::copy(cipher(context, block), &output[i]);
    }
    return nLength;
}

}  // namespace

void DesSetKey(DesContext& context, const DesKey& key) {
    const uint64_t nKey = Permute(VIDIZAVO::LoadBigEndian<uint64_t>(key), kBlockBits, kKeyChoice1);
    uint64_t nLeft = nKey >> kHalfKeyBits;
    uint64_t nRight = LowBits(nKey, kHalfKeyBits);
    for (size_t i = 0; i < context.encryption.size(); ++i) {
        nLeft = RotateHalfKey(nLeft, kKeyRotations[i]);
        nRight = RotateHalfKey(nRight, kKeyRotations[i]);
        context.encryption[i] = Permute(nLeft << kHalfKeyBits | nRight, kKeyBits, kKeyChoice2);
    }
    std::ranges::reverse_copy(context.encryption, context.decryption.begin());
}

DesBlock DesCryptEcb(const DesContext& context, const DesBlock& block) {
    return RunRounds(context.encryption, block);
}

DesBlock DesDecryptEcb(const DesContext& context, const DesBlock& block) {
    return RunRounds(context.decryption, block);
}

void TripleDesSetKeys(TripleDesContext& context, const DesKey& first, const DesKey& second) {
    TripleDesSetKeys(context, first, second, first);
}

void TripleDesSetKeys(TripleDesContext& context, const DesKey& first, const DesKey& second,
                      const DesKey& third) {
    DesSetKey(context[0], first);
    DesSetKey(context[1], second);
    DesSetKey(context[2], third);
}

DesBlock TripleDesCryptEcb(const TripleDesContext& context, const DesBlock& block) {
    return DesCryptEcb(context[2], DesDecryptEcb(context[1], DesCryptEcb(context[0], block)));
}

DesBlock TripleDesDecryptEcb(const TripleDesContext& context, const DesBlock& block) {
    return DesDecryptEcb(context[0], DesCryptEcb(context[1], DesDecryptEcb(context[2], block)));
}

std::optional<size_t> TripleDesCryptBuffer(const TripleDesContext& context,
                                           std::span<const uint8_t> input,
                                           std::span<uint8_t> output) {
    return RunBuffer(TripleDesCryptEcb, context, input, output);
}

std::optional<size_t> TripleDesDecryptBuffer(const TripleDesContext& context,
                                             std::span<const uint8_t> input,
                                             std::span<uint8_t> output) {
    return RunBuffer(TripleDesDecryptEcb, context, input, output);
}

}  // namespace WNET_NETWORK
