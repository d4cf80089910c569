#include "baselib/wdynamiclibrary.h"

#include <utility>

namespace VIDIZAVO {

WDynamicLibrary::~WDynamicLibrary() {
    Free();
}

BOOL WDynamicLibrary::Load(const wchar_t* pszPath) {
    if (!pszPath) return FALSE;
    Free();
    m_hModule = LoadLibraryW(pszPath);
    return IsLoaded();
}

void* WDynamicLibrary::GetProc(const char* pszName) const {
    if (!IsLoaded() || !pszName) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(m_hModule, pszName));
}

void WDynamicLibrary::Free() {
    if (IsLoaded()) FreeLibrary(std::exchange(m_hModule, nullptr));
}

}  // namespace VIDIZAVO
