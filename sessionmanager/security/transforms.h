// The four transforms. Constant once built.
#pragma once

#include <array>
#include <cstdint>

#include "sessionmanager/security/aes128.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/security/sm4.h"

// Most significant byte first.
using XorKey = std::array<uint8_t, 4>;

class CSessionSecurityBase : public ISessionSecurity {
public:
    uint8_t GetType() final { return m_bType; }
    BOOL Init() final { return TRUE; }
    void Uninit() final {}

protected:
    explicit CSessionSecurityBase(SessionSecurityType type) : m_bType(type) {}
    ~CSessionSecurityBase() = default;

private:
    const uint8_t m_bType;
};

// Keeps the length, and is its own inverse. The input and the output may be the same.
class CSymmetricSecurity : public CSessionSecurityBase {
public:
    BOOL Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* pdwOutUsed) override;
    BOOL Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* pdwOutUsed) final;

protected:
    using CSessionSecurityBase::CSessionSecurityBase;
    ~CSymmetricSecurity() = default;
};

class CSessionSecurityNone final : public CSymmetricSecurity {
public:
    CSessionSecurityNone() : CSymmetricSecurity(SESSION_SECURITY_NONE) {}
};

// The bytes behind the last whole word stay as they are.
class CSessionSecurityXor final : public CSymmetricSecurity {
public:
    explicit CSessionSecurityXor(const XorKey& key)
        : CSymmetricSecurity(SESSION_SECURITY_XOR), m_key(key) {}

    BOOL Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* pdwOutUsed) override;

private:
    const XorKey m_key;
};

class CSessionSecurityAesEcb final : public CSessionSecurityBase {
public:
    explicit CSessionSecurityAesEcb(const CipherKey& key)
        : CSessionSecurityBase(SESSION_SECURITY_AES_ECB), m_cipher(key) {}

    BOOL Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* pdwOutUsed) override;
    BOOL Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* pdwOutUsed) override;

private:
    const CAes128 m_cipher;
};

class CSessionSecuritySM4 final : public CSessionSecurityBase {
public:
    explicit CSessionSecuritySM4(const CipherKey& key)
        : CSessionSecurityBase(SESSION_SECURITY_SM4_ECB), m_cipher(key) {}

    BOOL Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* pdwOutUsed) override;
    BOOL Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* pdwOutUsed) override;

private:
    const CSm4 m_cipher;
};
