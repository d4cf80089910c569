#include "sessionmanager/manager/listenmanager.h"

#include <algorithm>
#include <utility>

#include "baselib/netutil.h"
#include "baselib/textutil.h"
#include "kestrum/addrconfig.h"
#include "kestrum/refptr.h"
#include "sessionmanager/manager/listenaddrtext.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

namespace {

constexpr uint32_t kMaxPhysicalAddresses = 32;
constexpr uint32_t kConfiguredListSize = 256;

constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMiB = 1024 * kKiB;

struct UdpOption {
    WNET_OPTION option;
    uint32_t dwPublicValue;
    uint32_t dwSharedValue;
};

constexpr UdpOption kUdpOptions[] = {
    {WNET_OPT_SEND_QUEUE_MAX, 8 * kMiB, 512 * kKiB},
    {WNET_OPT_SNDBUF, 4 * kMiB, 1 * kMiB},
    {WNET_OPT_RCVBUF, 4 * kMiB, 1 * kMiB},
};

// The first item of that type whose field has that value.
template <typename Item>
auto FindItem(std::vector<Item>& items, AddrType type, uint32_t Item::*pField, uint32_t dwValue) {
    return std::ranges::find_if(items, [&](const Item& item) {
        return item.address.wAddrType == type && item.*pField == dwValue;
    });
}

}  // namespace

BOOL CListenManager::Start(IWNetwork* pNetwork, IUnknown* pFramework) {
    if (!pNetwork || !pFramework) return FALSE;
    WAutoLock lock(&m_lock);
    m_pNetwork = pNetwork;
    m_pFramework = pFramework;
    m_dwLastListen = 1;
    return TRUE;
}

void CListenManager::Stop() {
    WAutoLock lock(&m_lock);
    for (const ListenItem& item : std::exchange(m_listens, {})) {
        CloseListenItem(item);
    }
    // After a restart they would be opened again for threads that have ended.
    m_failed.clear();
    m_pNetwork = nullptr;
}

uint32_t CListenManager::AddTcpListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify,
                                      BOOL bPublic) {
    return pNotify ? AddListen({{dwIP, wPort, ADDR_TYPE_TCP}, *pNotify, bPublic}) : 0;
}

uint32_t CListenManager::AddUdpListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify,
                                      BOOL bPublic) {
    return pNotify ? AddListen({{dwIP, wPort, ADDR_TYPE_UDP}, *pNotify, bPublic}) : 0;
}

// Under the lock from the start, so that a socket that fails at once is found in the list.
uint32_t CListenManager::AddListen(ListenItem item) {
    WAutoLock lock(&m_lock);
    if (!m_pNetwork) return 0;
    const bool bTcp = item.address.wAddrType == ADDR_TYPE_TCP;
    item.dwSock = bTcp ? CreateTcpListenSock(item) : CreateUdpListenSock(item);
    if (item.dwSock == 0) {
        // The socket's reason is the host's answer, and writing an error line may change it.
        const DWORD dwError = GetLastError();
        if (item.address.dwIP == VIDIZAVO::kAnyIP && item.bPublic) {
            SESSION_ERROR(bTcp ? "Failed To Listen TCP IP 127.0.0.1,Port %d.\n"
                               : "Failed To Listen UDP IP 127.0.0.1,Port %d.\n",
                          item.address.wPort);
        }
        SetLastError(dwError);
        return 0;
    }
    item.dwListen = ++m_dwLastListen;
    m_listens.push_back(item);
    return item.dwListen;
}

uint32_t CListenManager::CreateTcpListenSock(const ListenItem& item) {
    const ServerAddr& address = item.address;
    const uint32_t dwSock = m_pNetwork->AddListen(address.dwIP, address.wPort, &item.notify);
    if (dwSock == 0) return 0;
    SESSION_ERROR("Listen TCP IP %s,Port %d.\n", IPToString(address.dwIP).c_str(), address.wPort);
    return dwSock;
}

uint32_t CListenManager::CreateUdpListenSock(const ListenItem& item) {
    const ServerAddr& address = item.address;
    const uint32_t dwSock =
        m_pNetwork->CreateUdpSock(address.dwIP, address.wPort, item.bPublic, &item.notify, 0);
    if (dwSock == 0) return 0;
    for (const auto& [option, dwPublicValue, dwSharedValue] : kUdpOptions) {
        uint32_t dwLength = sizeof(dwPublicValue);
        m_pNetwork->SetUdpSockOpt(dwSock, option, item.bPublic ? &dwPublicValue : &dwSharedValue,
                                  &dwLength);
    }
    SESSION_ERROR("Listen UDP IP %s,Port %d.\n", IPToString(address.dwIP).c_str(), address.wPort);
    return dwSock;
}

HRESULT CListenManager::RemoveTcpListen(uint32_t dwListen) {
    RemoveListen(ADDR_TYPE_TCP, dwListen);
    return S_OK;
}

HRESULT CListenManager::RemoveUdpListen(uint32_t dwListen) {
    return RemoveListen(ADDR_TYPE_UDP, dwListen) ? S_OK : E_INVALIDARG;
}

// True when the listen was open.
bool CListenManager::RemoveListen(AddrType type, uint32_t dwListen) {
    WAutoLock lock(&m_lock);
    const auto failed = FindItem(m_failed, type, &ListenItem::dwListen, dwListen);
    if (failed != m_failed.end()) m_failed.erase(failed);

    const auto open = FindItem(m_listens, type, &ListenItem::dwListen, dwListen);
    if (open == m_listens.end()) return false;
    CloseListenItem(*open);
    m_listens.erase(open);
    return true;
}

void CListenManager::CloseListenItem(const ListenItem& item) {
    if (item.address.wAddrType == ADDR_TYPE_TCP) {
        m_pNetwork->RemoveListen(item.dwSock);
    } else {
        m_pNetwork->CloseUdpSock(item.dwSock);
    }
}

uint32_t CListenManager::GetUdpListenSocket(uint32_t dwListen, BOOL* pbPublic) {
    WAutoLock lock(&m_lock);
    const auto item = FindItem(m_listens, ADDR_TYPE_UDP, &ListenItem::dwListen, dwListen);
    if (item == m_listens.end()) return 0;
    if (pbPublic) *pbPublic = item->bPublic;
    return item->dwSock;
}

BOOL CListenManager::OnTcpListenFailed(uint32_t dwSock) {
    WAutoLock lock(&m_lock);
    if (m_pNetwork) m_pNetwork->RemoveListen(dwSock);
    return MoveToFailed(ADDR_TYPE_TCP, dwSock).has_value();
}

BOOL CListenManager::OnUdpListenClosed(uint32_t dwSock, BOOL* pbPublic) {
    WAutoLock lock(&m_lock);
    if (m_pNetwork) m_pNetwork->CloseUdpSock(dwSock);
    const auto item = MoveToFailed(ADDR_TYPE_UDP, dwSock);
    *pbPublic = item ? item->bPublic : TRUE;
    return item.has_value();
}

std::optional<CListenManager::ListenItem> CListenManager::MoveToFailed(AddrType type,
                                                                       uint32_t dwSock) {
    const auto item = FindItem(m_listens, type, &ListenItem::dwSock, dwSock);
    if (item == m_listens.end()) return std::nullopt;
    m_failed.push_back(*item);
    m_listens.erase(item);
    return m_failed.back();
}

void CListenManager::RetryFailedListens() {
    WAutoLock lock(&m_lock);
    std::erase_if(m_failed,
                  [this](const ListenItem& item) { return item.bPublic && AddListen(item) != 0; });
}

HRESULT CListenManager::GetListenAddrString(char* pBuffer, uint32_t* pdwLength, BOOL bTcp,
                                            BOOL bUdp) {
    if (!pBuffer || !pdwLength) return E_POINTER;
    WAutoLock lock(&m_lock);
    PublishedAddresses addresses;
    addresses.physical = RefreshPhysicalIPList();
    addresses.configured = GetConfiguredAddrList();
    if (addresses.configured.empty()) {
        SESSION_ERROR("Failed to GetAddrList,Add 127.0.0.1.\n");
        addresses.configured = {"127.0.0.1"};
    }

    std::vector<ServerAddr> listens;
    for (const ListenItem& item : m_listens) {
        if (item.bPublic) listens.push_back(item.address);
    }
    const std::string text = BuildListenAddrText(listens, addresses, bTcp, bUdp, *pdwLength);
    if (*pdwLength != 0) std::copy_n(text.c_str(), text.size() + 1, pBuffer);
    *pdwLength = static_cast<uint32_t>(text.size());
    return S_OK;
}

std::vector<std::string> CListenManager::RefreshPhysicalIPList() {
    VIDIZAVO::IPListEntry entries[kMaxPhysicalAddresses];
    uint32_t dwCount = kMaxPhysicalAddresses;
    if (!VIDIZAVO::GetLocalIPList(entries, &dwCount, /*bWithLoopback=*/FALSE)) {
        SESSION_ERROR("Failed to GetPhysicalIPList.\n");
        return {};
    }
    return {entries, entries + dwCount};
}

std::vector<std::string> CListenManager::GetConfiguredAddrList() {
    RefPtr<IAddrConfig> pConfig;
    HRESULT hr = m_pFramework ? m_pFramework->QueryInterface(IID_IAddrConfig, pConfig.ReceiveVoid())
                              : E_POINTER;
    if (FAILED(hr)) {
        SESSION_ERROR("Failed to query IIPConfig interface,hr = %08x.\n", hr);
        return {};
    }
    char szList[kConfiguredListSize];
    hr = pConfig->GetAddrList(szList, sizeof(szList));
    if (FAILED(hr)) {
        SESSION_ERROR("Failed to GetIPList,hr = %08x.\n", hr);
        return {};
    }

    std::vector<std::string> addresses;
    for (const std::string_view entry : VIDIZAVO::SplitText(szList, ';')) {
        if (VIDIZAVO::IsAcceptableAddress(entry.substr(0, entry.find(':')))) {
            addresses.emplace_back(entry);
        }
    }
    return addresses;
}
