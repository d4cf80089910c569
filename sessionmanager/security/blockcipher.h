#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kCipherBlockSize = 16;

using CipherKey = std::array<uint8_t, 16>;

// The product of two elements of the field of 256 whose polynomial is x^8 + bPolynomial. Both
// ciphers' substitution boxes are built on the inverse in such a field.
constexpr uint8_t FieldMultiply(uint8_t bLeft, uint8_t bRight, uint8_t bPolynomial) {
    constexpr uint8_t kTopBit = 0x80;
    uint8_t bProduct = 0;
    for (; bRight != 0; bRight >>= 1) {
        if (bRight & 1) bProduct ^= bLeft;
        bLeft = static_cast<uint8_t>(bLeft << 1 ^ (bLeft & kTopBit ? bPolynomial : 0));
    }
    return bProduct;
}

// The 254th power, which is the inverse, and 0 for 0.
constexpr uint8_t FieldInverse(uint8_t bValue, uint8_t bPolynomial) {
    uint8_t bPower = 1;
    for (int nBit = 1; nBit < 8; ++nBit) {
        bValue = FieldMultiply(bValue, bValue, bPolynomial);
        bPower = FieldMultiply(bPower, bValue, bPolynomial);
    }
    return bPower;
}

template <typename T, typename Function>
constexpr std::array<T, 256> TabulateBytes(Function function) {
    std::array<T, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = function(static_cast<uint8_t>(i));
    }
    return table;
}
