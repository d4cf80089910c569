#include "wnetwork/proxy/md4.h"

#include <bit>

#include "baselib/byteorder.h"

namespace WNET_NETWORK {
namespace {

constexpr std::array<uint32_t, 4> kInitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
constexpr uint8_t kFirstPadByte = 0x80;

struct Round {
    uint32_t (*mix)(uint32_t x, uint32_t y, uint32_t z);
    uint32_t dwConstant;
    std::array<uint8_t, 4> rotations;
    std::array<uint8_t, 16> wordOrder;
};

constexpr Round kRounds[] = {
    {[](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); },
     0,
     {3, 7, 11, 19},
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); },
     0x5A827999,
     {3, 5, 9, 13},
     {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}},
    {[](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; },
     0x6ED9EBA1,
     {3, 9, 11, 15},
     {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}},
};

void DigestBlock(Md4Context& context) {
    std::array<uint32_t, 4> words = context.state;
    for (const Round& round : kRounds) {
        for (size_t i = 0; i < round.wordOrder.size(); ++i) {
            const auto [a, b, c, d] = words;
            const uint32_t dwInput = VIDIZAVO::LoadLittleEndian<uint32_t>(
                context.block, round.wordOrder[i] * sizeof(uint32_t));
            const uint32_t dwSum = a + round.mix(b, c, d) + dwInput + round.dwConstant;
            words = {d, std::rotl(dwSum, round.rotations[i % round.rotations.size()]), b, c};
        }
    }
    for (size_t i = 0; i < words.size(); ++i) {
        context.state[i] += words[i];
    }
}

void AddByte(Md4Context& context, uint8_t bByte) {
    context.block[context.nBytes++ % context.block.size()] = bByte;
    if (context.nBytes % context.block.size() == 0) DigestBlock(context);
}

}  // namespace

void Md4Init(Md4Context& context) {
    context = {kInitialState, 0, {}};
}

void Md4Update(Md4Context& context, std::span<const uint8_t> data) {
    for (const uint8_t bByte : data) {
        AddByte(context, bByte);
    }
}

void Md4Final(Md4Digest& digest, Md4Context& context) {
    std::array<uint8_t, sizeof(uint64_t)> bitCount;
    VIDIZAVO::StoreLittleEndian<uint64_t>(bitCount, 0, context.nBytes * 8);
    AddByte(context, kFirstPadByte);
    while ((context.nBytes + bitCount.size()) % context.block.size() != 0) {
        AddByte(context, 0);
    }
    Md4Update(context, bitCount);

    for (size_t i = 0; i < context.state.size(); ++i) {
        VIDIZAVO::StoreLittleEndian(digest, i * sizeof(uint32_t), context.state[i]);
    }
    context = {};
}

Md4Digest Md4(std::span<const uint8_t> data) {
    Md4Context context;
    Md4Init(context);
    Md4Update(context, data);
    Md4Digest digest;
    Md4Final(digest, context);
    return digest;
}

}  // namespace WNET_NETWORK
