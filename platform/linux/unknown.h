// The root of every reference-counted interface.
#pragma once

#include "platform/linux/types.h"

#define STDMETHODCALLTYPE

using IID = GUID;
using CLSID = GUID;

inline constexpr IID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Deleting through an IUnknown pointer does not compile, so whoever holds an interface gives
    // it up through Release.
    ~IUnknown() = default;
};
