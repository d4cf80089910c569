#pragma once

#include "platform/kernel.h"

namespace VIDIZAVO {

// Owns one reference to a loaded library. Not thread-safe.
class WDynamicLibrary {
public:
    WDynamicLibrary() = default;
    WDynamicLibrary(const WDynamicLibrary&) = delete;
    WDynamicLibrary& operator=(const WDynamicLibrary&) = delete;
    virtual ~WDynamicLibrary();

    // Frees the library held before, if any.
    BOOL Load(const wchar_t* pszPath);

    // Null when nothing is loaded or the symbol is missing. Valid until Free.
    void* GetProc(const char* pszName) const;

    void Free();
    bool IsLoaded() const { return m_hModule != nullptr; }

private:
    HMODULE m_hModule = nullptr;
};

}  // namespace VIDIZAVO
