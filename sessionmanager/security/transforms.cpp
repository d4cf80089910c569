#include "sessionmanager/security/transforms.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kestrum/componentlog.h"

namespace {

using Palvane::LOG_LEVEL_ERROR;
using Palvane::LOG_LEVEL_WARNING;

// The length modulo the block size goes before the blocks.
constexpr uint32_t kPrefixSize = 1;

uint64_t FramedLength(uint64_t nLength) {
    return kPrefixSize + (nLength + kCipherBlockSize - 1) / kCipherBlockSize * kCipherBlockSize;
}

// Gives the length that is needed even when the output is too small.
template <typename Cipher>
bool EncryptFramed(const Cipher& cipher, const uint8_t* pbIn, uint32_t dwInLen, uint8_t* pbOut,
                   uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    const uint64_t nNeeded = FramedLength(dwInLen);
    *pdwOutUsed = static_cast<uint32_t>(nNeeded);
    if (dwOutLen < nNeeded) return false;

    const uint32_t dwRest = dwInLen % kCipherBlockSize;
    const uint32_t dwWhole = dwInLen - dwRest;
    pbOut[0] = static_cast<uint8_t>(dwRest);
    cipher.Encrypt(pbIn, pbOut + kPrefixSize, dwWhole / kCipherBlockSize);
    if (dwRest != 0) {
        uint8_t last[kCipherBlockSize] = {};
        std::copy_n(pbIn + dwWhole, dwRest, last);
        cipher.Encrypt(last, pbOut + kPrefixSize + dwWhole, 1);
    }
    return true;
}

bool HasRoomToDecrypt(uint32_t dwInLen, uint32_t dwOutLen) {
    return uint64_t{dwOutLen} + kPrefixSize >= dwInLen;
}

template <typename Cipher>
bool DecryptFramed(const Cipher& cipher, const uint8_t* pbIn, uint32_t dwInLen, uint8_t* pbOut,
                   uint32_t* pdwOutUsed) {
    if (dwInLen % kCipherBlockSize != kPrefixSize) return false;
    const uint32_t dwBody = dwInLen - kPrefixSize;
    const uint32_t dwRest = pbIn[0];
    if (dwRest >= kCipherBlockSize || dwRest > dwBody) return false;

    cipher.Decrypt(pbIn + kPrefixSize, pbOut, dwBody / kCipherBlockSize);
    *pdwOutUsed = dwRest == 0 ? dwBody : dwBody - kCipherBlockSize + dwRest;
    return true;
}

// For "%x", which takes 32 bits.
uint32_t LowWordOf(const void* pAddress) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pAddress));
}

}  // namespace

uint64_t EncryptedLength(uint8_t bSecurityType, uint64_t nLength) {
    const bool bFramed =
        bSecurityType == SESSION_SECURITY_AES_ECB || bSecurityType == SESSION_SECURITY_SM4_ECB;
    return bFramed ? FramedLength(nLength) : nLength;
}

BOOL CSymmetricSecurity::Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* /*pdwInUsed*/,
                                 uint8_t* pbOut, uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    if (!pbIn || !pbOut || dwOutLen < dwInLen) return FALSE;
    std::memmove(pbOut, pbIn, dwInLen);
    *pdwOutUsed = dwInLen;
    return TRUE;
}

BOOL CSymmetricSecurity::Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed,
                                 uint8_t* pbOut, uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    return Encrypt(pbIn, dwInLen, pdwInUsed, pbOut, dwOutLen, pdwOutUsed);
}

BOOL CSessionSecurityXor::Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed,
                                  uint8_t* pbOut, uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    if (!CSymmetricSecurity::Encrypt(pbIn, dwInLen, pdwInUsed, pbOut, dwOutLen, pdwOutUsed)) {
        return FALSE;
    }
    const auto dwKey = std::bit_cast<uint32_t>(m_key);
    for (size_t i = 0; i < dwInLen / sizeof(dwKey); ++i) {
        uint32_t dwWord = 0;
        std::memcpy(&dwWord, pbOut + i * sizeof(dwKey), sizeof(dwKey));
        dwWord ^= dwKey;
        std::memcpy(pbOut + i * sizeof(dwKey), &dwWord, sizeof(dwKey));
    }
    return TRUE;
}

BOOL CSessionSecurityAesEcb::Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* /*pdwInUsed*/,
                                     uint8_t* pbOut, uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    if (!pbIn || !pbOut) {
        KESTRUM_DEFAULT_LOG(LOG_LEVEL_ERROR,
                            "AES-ECB encrypt invalid pointer, pbIn = %x, pbOut = %x\n",
                            LowWordOf(pbIn), LowWordOf(pbOut));
        return FALSE;
    }
    if (EncryptFramed(m_cipher, pbIn, dwInLen, pbOut, dwOutLen, pdwOutUsed)) return TRUE;
    KESTRUM_DEFAULT_LOG(LOG_LEVEL_WARNING, "AES-ECB: dwOutLen = %u is less than dwOutUsed = %u.\n",
                        dwOutLen, *pdwOutUsed);
    return FALSE;
}

BOOL CSessionSecurityAesEcb::Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* /*pdwInUsed*/,
                                     uint8_t* pbOut, uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    if (!pbIn || !pbOut) {
        KESTRUM_DEFAULT_LOG(LOG_LEVEL_ERROR,
                            "AES-ECB decrypt invalid pointer, pbIn = %x, pbOut = %x.\n",
                            LowWordOf(pbIn), LowWordOf(pbOut));
        return FALSE;
    }
    if (!HasRoomToDecrypt(dwInLen, dwOutLen)) {
        KESTRUM_DEFAULT_LOG(LOG_LEVEL_ERROR,
                            "AES-ECB: dwOutLen = %u is too little, dwInLen = %u.\n", dwOutLen,
                            dwInLen);
        return FALSE;
    }
    return DecryptFramed(m_cipher, pbIn, dwInLen, pbOut, pdwOutUsed);
}

BOOL CSessionSecuritySM4::Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* /*pdwInUsed*/,
                                  uint8_t* pbOut, uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    if (!pbIn || !pbOut) {
        KESTRUM_DEFAULT_LOG(LOG_LEVEL_ERROR, "SM4 encrypt invalid pointer, pbIn = %x, pbOut = %x\n",
                            LowWordOf(pbIn), LowWordOf(pbOut));
        return FALSE;
    }
    return EncryptFramed(m_cipher, pbIn, dwInLen, pbOut, dwOutLen, pdwOutUsed);
}

BOOL CSessionSecuritySM4::Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* /*pdwInUsed*/,
                                  uint8_t* pbOut, uint32_t dwOutLen, uint32_t* pdwOutUsed) {
    if (!pbIn || !pbOut) {
        KESTRUM_DEFAULT_LOG(LOG_LEVEL_ERROR,
                            "SM4 decrypt invalid pointer, pbIn = %x, pbOut = %x.\n",
                            LowWordOf(pbIn), LowWordOf(pbOut));
        return FALSE;
    }
    return HasRoomToDecrypt(dwInLen, dwOutLen) &&
           DecryptFramed(m_cipher, pbIn, dwInLen, pbOut, pdwOutUsed);
}
