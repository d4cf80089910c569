#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/wlock.h"
#include "kestrum/addrconfig.h"
#include "kestrum/frameunknown.h"
#include "platform/network.h"

// The addresses of the local interfaces and those that the host configures. Thread-safe.
class CAddrConfig final : public IAddrConfig, public FRAMEWORKSDK::CFrameUnknown {
public:
    using InterfaceLister = decltype(&platform::ListInterfaces);

    explicit CAddrConfig(IUnknown* pOuter, InterfaceLister lister = platform::ListInterfaces)
        : CFrameUnknown(L"IPConfig", pOuter), m_listInterfaces(lister) {}

    // Scans the interfaces, as every read of a list does. FALSE when the system cannot be asked.
    BOOL Init();

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    HRESULT SetIPList(const char* pszList, uint32_t dwOperation) override;
    HRESULT GetIPList(char* pBuffer, uint32_t dwSize) override;
    HRESULT ModifyAddr(const char* pszAddress, uint32_t dwPort, uint32_t dwOperation) override;
    HRESULT GetAddrList(char* pBuffer, uint32_t dwSize) override;

private:
    struct Entry {
        std::string address;
        uint32_t dwPort = 0;
    };

    // Without a port, an address that is added keeps the one it has.
    HRESULT Apply(uint32_t dwOperation, std::span<const std::string_view> addresses,
                  std::optional<uint32_t> port);
    HRESULT WriteList(char* pBuffer, uint32_t dwSize, bool bWithPorts);

    const InterfaceLister m_listInterfaces;

    VIDIZAVO::WLock m_lock;
    std::vector<Entry> m_configured;   // Guarded by m_lock.
    std::vector<std::string> m_local;  // Guarded by m_lock.
};
