// The addresses under which this process can be reached: those of its interfaces, and a list that
// the host keeps. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

inline constexpr IID IID_IIPConfig = {
    0xBD2ADAB4, 0x34E7, 0x4EBB, {0xB4, 0xEA, 0x5A, 0xD2, 0xCF, 0x41, 0x29, 0xAA}};
inline constexpr IID IID_IAddrConfig = {
    0x09399B94, 0xA7E9, 0x4659, {0xAA, 0x64, 0x40, 0xBB, 0x81, 0xCD, 0xA6, 0x37}};

enum AddrOperation : uint32_t {
    ADDR_OP_ADD = 1,
    ADDR_OP_REMOVE = 2,
    ADDR_OP_REPLACE = 3,
};

// An address is an IPv4 text or a name with a dot in it.
class IIPConfig : public IUnknown {
public:
    // Applies the operation with the addresses of a list separated by ";". E_INVALIDARG when the
    // list holds none.
    virtual HRESULT SetIPList(const char* pszList, uint32_t dwOperation) = 0;
    // The interfaces' addresses, without loopback, then the configured ones, each followed by ";".
    // One that does not fit is left out.
    virtual HRESULT GetIPList(char* pBuffer, uint32_t dwSize) = 0;
};

class IAddrConfig : public IIPConfig {
public:
    // Applies the operation with one address and its port, 0 for none. Adding a known address sets
    // its port.
    virtual HRESULT ModifyAddr(const char* pszAddress, uint32_t dwPort, uint32_t dwOperation) = 0;
    // Like GetIPList, with ":port" after each address that has one.
    virtual HRESULT GetAddrList(char* pBuffer, uint32_t dwSize) = 0;
};
