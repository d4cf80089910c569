// Lets one party answer five questions that any other may ask through the framework. What they
// mean is between the two.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

inline constexpr IID IID_IUserDataCheckerAgent = {
    0xE7827DDA, 0x17A4, 0x4004, {0x9F, 0x8A, 0x58, 0x17, 0x96, 0x85, 0xD1, 0xCB}};

struct UserDataRecord1 {
    char szFirst[16];
    char szSecond[16];
};

struct UserDataRecord2 {
    char szFirst[16];
    char szSecond[16];
};

struct UserDataRecord3 {
    uint32_t dwFirst;
    uint32_t dwSecond;
};

struct UserDataRecord4 {
    char szFirst[16];
    char szSecond[32];
    char szThird[32];
};

struct UserDataRecord5 {
    char szFirst[16];
    char szSecond[16];
    char szThird[16];
};

// Called on the asker's thread.
class IUserDataChecker {
public:
    virtual HRESULT Query1(UserDataRecord1* pRecord) = 0;
    virtual HRESULT Query2(UserDataRecord2* pRecord) = 0;
    virtual HRESULT Query3(UserDataRecord3* pRecord) = 0;
    virtual HRESULT Query4(UserDataRecord4* pRecord) = 0;
    virtual HRESULT Query5(UserDataRecord5* pRecord) = 0;

protected:
    ~IUserDataChecker() = default;
};

class IUserDataCheckerAgent : public IUnknown {
public:
    // Installs the checker, or removes it for null, and returns its argument. The installer keeps
    // the checker alive while it is installed or answering.
    virtual IUserDataChecker* SetChecker(IUserDataChecker* pChecker) = 0;
    virtual BOOL HasChecker() = 0;

    // The checker's answer. Without one, "N/A" in every text, 0 in every word and S_OK.
    virtual HRESULT Query1(UserDataRecord1* pRecord) = 0;
    virtual HRESULT Query2(UserDataRecord2* pRecord) = 0;
    virtual HRESULT Query3(UserDataRecord3* pRecord) = 0;
    virtual HRESULT Query4(UserDataRecord4* pRecord) = 0;
    virtual HRESULT Query5(UserDataRecord5* pRecord) = 0;
};
