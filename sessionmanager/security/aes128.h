#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sessionmanager/security/blockcipher.h"

// AES-128 (FIPS-197), each block on its own. Constant once built, so thread-safe.
class CAes128 {
public:
    using Block = std::array<uint8_t, kCipherBlockSize>;
    using RoundKeys = std::array<Block, 11>;

    enum class Engine { kFastest, kPortable };

    explicit CAes128(const CipherKey& key, Engine engine = Engine::kFastest);

    // The input and the output are the same or do not overlap.
    void Encrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const;
    void Decrypt(const uint8_t* pIn, uint8_t* pOut, size_t nBlocks) const;

private:
    RoundKeys m_encryptionKeys;
    RoundKeys m_decryptionKeys;  // for the standard's equivalent inverse cipher
    bool m_bUseInstructions;
};
