// The transforms that a session's payloads pass through. There is one shared object of each type.
#pragma once

#include <cstdint>

#include "kestrum/configcenter.h"
#include "kestrum/session.h"

// Thread-safe. The results are TRUE or FALSE; after a failure the output is undefined.
class ISessionSecurity {
public:
    virtual uint8_t GetType() = 0;
    // Neither has anything to do.
    virtual BOOL Init() = 0;
    virtual void Uninit() = 0;

    // *pdwOutUsed becomes the output's length; pdwInUsed is not used. A block cipher writes the
    // length modulo 16 and then whole blocks, and refuses to decrypt anything else.
    virtual BOOL Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                         uint32_t dwOutLen, uint32_t* pdwOutUsed) = 0;
    virtual BOOL Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* pdwInUsed, uint8_t* pbOut,
                         uint32_t dwOutLen, uint32_t* pdwOutUsed) = 0;

protected:
    ~ISessionSecurity() = default;
};

// Builds the shared objects from the configured keys, unless they exist. A malformed key is logged
// and gives false; the next call reads the keys again. Thread-safe.
bool LoadSessionKeys(IConfigCenter* pConfig);
// For the end of the session manager, when nobody holds a transform.
void UnloadSessionKeys();

// Null for an unknown type, and while the keys are not loaded.
ISessionSecurity* GetSessionSecurity(uint8_t bSecurityType);
// The shared objects need no release; every holder says here that it lets go.
void ReleaseSessionSecurity(ISessionSecurity* pSecurity);

// Writes as many types as fit and returns their number.
uint32_t GetSupportedSecurityTypes(uint8_t* pTypes, uint32_t dwCapacity);
uint32_t GetMaxSecurityTypeCount();
BOOL IsValidSecurityType(uint8_t bSecurityType);

// The length of a payload under that type.
uint64_t EncryptedLength(uint8_t bSecurityType, uint64_t nLength);
