#include "framework/addrconfig.h"

#include <algorithm>

#include "baselib/netutil.h"
#include "baselib/nomemory.h"
#include "baselib/textutil.h"
#include "platform/format.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr char kSeparator = ';';

// Longer than any host name with a port. Such an entry is left out, since a part of it would name
// another host.
constexpr size_t kMaxEntryLength = 271;

bool IsReachableFromOutside(const platform::NetInterface& netInterface) {
    return netInterface.bUp && netInterface.bBroadcast && netInterface.bMulticast &&
           !netInterface.bLoopback;
}

}  // namespace

BOOL CAddrConfig::Init() {
    WAutoLock lock(&m_lock);
    m_local.clear();
    const auto interfaces = m_listInterfaces();
    if (!interfaces) return FALSE;
    for (const platform::NetInterface& netInterface : *interfaces) {
        if (IsReachableFromOutside(netInterface)) {
            m_local.push_back(VIDIZAVO::IPToString(netInterface.dwAddress));
        }
    }
    return TRUE;
}

HRESULT CAddrConfig::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IIPConfig) return FRAMEWORKSDK::GetInterface(this, ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CAddrConfig::SetIPList(const char* pszList, uint32_t dwOperation) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!pszList) return E_POINTER;
        std::vector<std::string_view> addresses = VIDIZAVO::SplitText(pszList, kSeparator);
        std::erase_if(addresses, [](auto text) { return !VIDIZAVO::IsAcceptableAddress(text); });
        return addresses.empty() ? E_INVALIDARG : Apply(dwOperation, addresses, std::nullopt);
    });
}

HRESULT CAddrConfig::ModifyAddr(const char* pszAddress, uint32_t dwPort, uint32_t dwOperation) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!pszAddress) return E_POINTER;
        const std::string_view address = pszAddress;
        if (!VIDIZAVO::IsAcceptableAddress(address)) return E_INVALIDARG;
        return Apply(dwOperation, {&address, 1}, dwPort);
    });
}

HRESULT CAddrConfig::GetIPList(char* pBuffer, uint32_t dwSize) {
    return WriteList(pBuffer, dwSize, false);
}

HRESULT CAddrConfig::GetAddrList(char* pBuffer, uint32_t dwSize) {
    return WriteList(pBuffer, dwSize, true);
}

HRESULT CAddrConfig::Apply(uint32_t dwOperation, std::span<const std::string_view> addresses,
                           std::optional<uint32_t> port) {
    if (dwOperation < ADDR_OP_ADD || dwOperation > ADDR_OP_REPLACE) return E_INVALIDARG;
    WAutoLock lock(&m_lock);
    if (dwOperation == ADDR_OP_REPLACE) m_configured.clear();
    for (const std::string_view address : addresses) {
        const auto known = std::ranges::find(m_configured, address, &Entry::address);
        if (dwOperation == ADDR_OP_REMOVE) {
            if (known != m_configured.end()) m_configured.erase(known);
        } else if (dwOperation == ADDR_OP_REPLACE || known == m_configured.end()) {
            m_configured.push_back({std::string(address), port.value_or(0)});
        } else if (port) {
            known->dwPort = *port;
        }
    }
    return S_OK;
}

HRESULT CAddrConfig::WriteList(char* pBuffer, uint32_t dwSize, bool bWithPorts) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!pBuffer) return E_POINTER;
        std::string list;
        const auto appendIfItFits = [&](const std::string& text) {
            if (list.size() + text.size() + sizeof(kSeparator) < dwSize) list += text + kSeparator;
        };

        WAutoLock lock(&m_lock);
        Init();
        std::ranges::for_each(m_local, appendIfItFits);
        for (const Entry& entry : m_configured) {
            const std::string text =
                bWithPorts && entry.dwPort != 0
                    ? platform::Format("%s:%d", entry.address.c_str(), entry.dwPort)
                    : entry.address;
            if (!bWithPorts || text.size() <= kMaxEntryLength) appendIfItFits(text);
        }
        VIDIZAVO::CopyText(list, pBuffer, dwSize);
        return S_OK;
    });
}
