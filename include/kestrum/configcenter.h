// The process's settings, kept in memory: shared values, local values whose variant depends on the
// host's properties, and counters. Thread-safe. An operation that runs out of memory gives FALSE or
// 0 and changes no value.
//
// When "__configcentertest.json" is in the current directory at start, its values hold for the
// whole run: every change of a shared or local value then returns TRUE and does nothing.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

inline constexpr IID IID_IConfigCenter = {
    0x99DF8337, 0x2157, 0x4758, {0x8C, 0x09, 0x6C, 0x08, 0x5F, 0xEF, 0x54, 0xEE}};

struct PropCondition {
    const char* pszProperty;
    const char* pszValue;
};

// Implemented by the host. Called on the thread of a local lookup, under the lock of the local
// values: it may call the configuration centre, but not wait for another thread that does.
class IGetClientProperty {
public:
    // Writes a terminated text into the buffer of *pdwLength bytes. FALSE for an unknown property.
    virtual BOOL GetPropertyValue(const char* pszName, char* pBuffer, uint32_t* pdwLength) = 0;

protected:
    ~IGetClientProperty() = default;
};

class IConfigCenter : public IUnknown {
public:
    virtual BOOL Set(const char* pszKey, const char* pszValue) = 0;
    // *pdwLength is the buffer's size and becomes the value's length, also when the value and its
    // terminator do not fit, which gives FALSE.
    virtual BOOL Get(const char* pszKey, char* pBuffer, uint32_t* pdwLength) = 0;
    // TRUE when the key was there.
    virtual BOOL Remove(const char* pszKey) = 0;
    virtual BOOL Clear() = 0;
    virtual uint32_t GetCount() = 0;

    // Removes every variant of the key.
    virtual BOOL LocalRemove(const char* pszKey) = 0;
    virtual BOOL LocalClear() = 0;
    virtual uint32_t LocalGetCount() = 0;
    // Stores the variant that holds when all the conditions do.
    virtual BOOL LocalSet(const char* pszKey, const PropCondition* pConditions, uint32_t dwCount,
                          const char* pszValue) = 0;
    // The matching variant with the most conditions; the length as for Get.
    virtual BOOL LocalGet(const char* pszKey, char* pBuffer, uint32_t* pdwLength) = 0;

    // The host keeps the inquiry alive while it is installed. With null every local lookup fails.
    // Waits for the lookups under way on other threads, so the host may free the old inquiry once
    // this returns. An inquiry may also call this from inside a lookup: that lookup asks the new
    // one from the next property on, and the old one may be freed once its own call has returned.
    virtual BOOL SetPropInquiryInterface(IGetClientProperty* pInquiry) = 0;
    virtual BOOL GetPropInquiryInterface(IGetClientProperty** ppInquiry) = 0;

    // "true" or "false" in any case; plain decimal numbers, without "+", leading zeros or an
    // exponent, in every locale. Anything else gives FALSE and leaves the output alone.
    virtual BOOL GetBool(const char* pszKey, BOOL* pbValue) = 0;
    virtual BOOL GetInt64(const char* pszKey, int64_t* pnValue) = 0;
    virtual BOOL GetDouble(const char* pszKey, double* pValue) = 0;
    virtual BOOL LocalGetBool(const char* pszKey, BOOL* pbValue) = 0;
    virtual BOOL LocalGetInt64(const char* pszKey, int64_t* pnValue) = 0;
    virtual BOOL LocalGetDouble(const char* pszKey, double* pValue) = 0;

    // The counter's new value. Counters begin at 0 and are never removed.
    virtual int64_t AddCounter(const char* pszKey, int64_t nDelta) = 0;
    virtual int64_t SubCounter(const char* pszKey, int64_t nDelta) = 0;
};
