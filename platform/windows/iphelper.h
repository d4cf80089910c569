// IP Helper, found at run time: a system without it can still load the library, and the callers
// fall back to what they can learn elsewhere.
#pragma once

#include "platform/kernel.h"

#include <iphlpapi.h>

namespace platform {

// Holds the library loaded for as long as it lives. Any thread may make one.
class IpHelper {
public:
    IpHelper();
    ~IpHelper();
    IpHelper(const IpHelper&) = delete;
    IpHelper& operator=(const IpHelper&) = delete;

    // Each is null when the library or the entry is missing.
    decltype(&GetNetworkParams) NetworkParams() const;
    decltype(&GetAdaptersInfo) AdaptersInfo() const;

private:
    template <typename Function>
    Function Find(const char* pszName) const;

    HMODULE m_hModule;
};

}  // namespace platform
