// Creating the objects of component libraries.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

inline constexpr IID IID_IComponentFactory = {
    0xF9C9B576, 0xDE20, 0x47F0, {0xAE, 0xC1, 0x22, 0x17, 0xF2, 0x48, 0x3A, 0x25}};

using EnumComponentsCallback = void (*)(const GUID& category, const CLSID* pClassId,
                                        uintptr_t context);

// Thread-safe. Creators and callbacks run under the factory's lock and may call the factory again
// on the same thread. Every component must be released before the framework is.
class IComponentFactory : public IUnknown {
public:
    // Asks the first library that registered the class. E_FAIL when there is none.
    virtual HRESULT CreateComponent(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                                    void** ppv) = 0;
    // Calls back for each class of the category, in load order. A class without a category belongs
    // to the all-zero one.
    virtual HRESULT EnumComponents(const GUID& category, EnumComponentsCallback pfnCallback,
                                   uintptr_t context) = 0;
};
