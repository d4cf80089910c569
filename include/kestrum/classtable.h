// The table in which a library lists its classes.
#pragma once

#include <cstdint>

#include "kestrum/componentfactory.h"
#include "kestrum/frameunknown.h"

// Returns a new CFrameUnknown without a reference, or null. A negative *phr marks a construction
// that failed.
using ComponentCreator = FRAMEWORKSDK::INonDelegatingUnknown* (*)(IUnknown* pOuter,
                                                                  IComponentFactory* pFactory,
                                                                  HRESULT* phr);

struct ComponentTemplate {
    const wchar_t* pszName;
    const CLSID* pClassId;  // null: the entry is skipped
    const GUID* pCategory;  // null: the all-zero category
    ComponentCreator pfnCreate;
};

static_assert(sizeof(void*) != 4 || sizeof(ComponentTemplate) == 16);

namespace FRAMEWORKSDK {

// Creates an object of the first class with that id; E_FAIL when there is none. With an outer
// object only IUnknown may be asked for: that is the inner object's own, by which the outer one
// holds it. A failure leaves nothing alive.
HRESULT CreateFromClassTable(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                             IComponentFactory* pFactory, void** ppv,
                             const ComponentTemplate* pTable, int32_t nCount);

}  // namespace FRAMEWORKSDK
