// What the tests know of the component libraries that are built from probelibrary.cpp.
#pragma once

#include "kestrum/componentfactory.h"

namespace test {

inline constexpr IID IID_IProbe = {0x51D0BE01, 0, 0, {}};
inline constexpr CLSID CLSID_Probe = {0x51D0BE02, 0, 0, {}};
inline constexpr CLSID CLSID_ProbeWithoutCategory = {0x51D0BE03, 0, 0, {}};
inline constexpr GUID kProbeCategory = {0x51D0BE04, 0, 0, {}};

class IProbe : public IUnknown {
public:
    // The library's name without "probe_", as text that lies in the library.
    virtual const char* Variant() = 0;
    // The one that the creator was given.
    virtual IComponentFactory* Factory() = 0;
    // Whether the current directory held "neighbour" while the library was loaded.
    virtual bool SawNeighbour() = 0;
};

}  // namespace test
