#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sessionmanager/security/blockcipher.h"

// SM4 (GB/T 32907), each block on its own. Constant once built, so thread-safe.
class CSm4 {
public:
    using RoundKeys = std::array<uint32_t, 32>;

    explicit CSm4(const CipherKey& key);

    // The input and the output are the same or do not overlap.
    void Encrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const;
    void Decrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const;

private:
    RoundKeys m_encryptionKeys;
    RoundKeys m_decryptionKeys;
};
