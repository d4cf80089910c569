/*
 * Loads iphlpapi.dll and looks up its functions by name; the pointers it returns are good only
 * while the IpHelper lives.
 */
#include "platform/windows/iphelper.h"

namespace platform {

IpHelper::IpHelper() : m_hModule(LoadLibraryW(L"iphlpapi.dll")) {}

IpHelper::~IpHelper() {
    if (m_hModule) FreeLibrary(m_hModule);
}

decltype(&GetNetworkParams) IpHelper::NetworkParams() const {
    return Find<decltype(&GetNetworkParams)>("GetNetworkParams");
}

decltype(&GetAdaptersInfo) IpHelper::AdaptersInfo() const {
    return Find<decltype(&GetAdaptersInfo)>("GetAdaptersInfo");
}

template <typename Function>
Function IpHelper::Find(const char* pszName) const {
    if (!m_hModule) return nullptr;
    // Goes through void* because compilers may warn about a direct cast between unlike function
    // types.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_hModule, pszName)));
}

}  // namespace platform
