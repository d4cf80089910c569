// The library's own class table. It names the framework object but creates nothing: only the
// host's InitFrameWork makes one.
#pragma once

#include <span>

#include "kestrum/classtable.h"

std::span<const ComponentTemplate> FrameworkClasses();

// Creates an object of one of those classes, as a component library's GetClassObject does, and so
// gives E_FAIL for every class id. Writes no log line; the host's GetClassObject writes one first.
HRESULT CreateFrameworkClassObject(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                                   IComponentFactory* pFactory, void** ppv);
