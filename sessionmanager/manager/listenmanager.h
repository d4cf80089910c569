#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "baselib/wlock.h"
#include "kestrum/session.h"

// The session manager's listens. Thread-safe.
//
// A public listen is one of the host's: it is published, and opened again under a new id when its
// socket has failed.
class CListenManager {
public:
    // No reference is taken on either.
    BOOL Start(IWNetwork* pNetwork, IUnknown* pFramework);
    // Closes every listen. None can be added until the next Start.
    void Stop();

    // A listen id, or 0 with the network's error left in GetLastError.
    uint32_t AddTcpListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify, BOOL bPublic);
    uint32_t AddUdpListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify, BOOL bPublic);
    // Always S_OK.
    HRESULT RemoveTcpListen(uint32_t dwListen);
    // E_INVALIDARG unless the listen was open.
    HRESULT RemoveUdpListen(uint32_t dwListen);

    // 0, with the flag left alone, for a listen that is not open. The flag's pointer may be null.
    uint32_t GetUdpListenSocket(uint32_t dwListen, BOOL* pbPublic = nullptr);

    // Both close the socket and give TRUE when it was a listen's. The flag is TRUE for any other.
    BOOL OnTcpListenFailed(uint32_t dwSock);
    BOOL OnUdpListenClosed(uint32_t dwSock, BOOL* pbPublic);
    void RetryFailedListens();

    HRESULT GetListenAddrString(char* pBuffer, uint32_t* pdwLength, BOOL bTcp, BOOL bUdp);

private:
    struct ListenItem {
        ServerAddr address;
        NotifyInfo notify;
        BOOL bPublic;
        uint32_t dwListen = 0;
        uint32_t dwSock = 0;  // the network's id of the listen or the socket
    };

    uint32_t AddListen(ListenItem item);
    uint32_t CreateTcpListenSock(const ListenItem& item);
    uint32_t CreateUdpListenSock(const ListenItem& item);
    bool RemoveListen(AddrType type, uint32_t dwListen);
    std::optional<ListenItem> MoveToFailed(AddrType type, uint32_t dwSock);
    void CloseListenItem(const ListenItem& item);

    std::vector<std::string> GetConfiguredAddrList();
    static std::vector<std::string> RefreshPhysicalIPList();

    VIDIZAVO::WLock m_lock;
    IWNetwork* m_pNetwork = nullptr;    // Guarded by m_lock. Null while stopped.
    IUnknown* m_pFramework = nullptr;   // Guarded by m_lock.
    uint32_t m_dwLastListen = 1;        // Guarded by m_lock.
    std::vector<ListenItem> m_listens;  // Guarded by m_lock. In order of creation.
    std::vector<ListenItem> m_failed;   // Guarded by m_lock. In order of failure.
};
