// AES-128 with the processor's instructions.
#pragma once

#include "sessionmanager/security/aes128.h"

// The other two may be called only where this holds.
bool HasAesInstructions();

void EncryptWithInstructions(const CAes128::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut,
                             size_t nBlocks);
void DecryptWithInstructions(const CAes128::RoundKeys& keys, const uint8_t* pIn, uint8_t* pOut,
                             size_t nBlocks);
