#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>

#include "baselib/wlock.h"
#include "sessionmanager/manager/sessionids.h"
#include "sessionmanager/session/session.h"

// Connect requests over UDP that have been accepted, each with the id of its future session. The
// session is made only when the peer uses that id, so that a forged request costs little.
// Thread-safe.
class UdpAcceptItems {
public:
    static constexpr uint32_t kTimeoutMs = 15000;

    explicit UdpAcceptItems(SessionIds* pIds) : m_pIds(pIds) {}

    // The local session id, the same for a repeated request. 0 when none is free.
    uint16_t Admit(const AcceptedRequest& request);
    // The request that was given the id, if it came on that socket. The id passes to the caller.
    std::optional<AcceptedRequest> Take(uint16_t wSessionID, uint32_t dwSock);
    // Drops the items whose request has not been repeated for kTimeoutMs.
    void CheckUdpAcceptTimeout();
    // Drops the items that would become sessions of that application.
    void DropApplication(uint16_t wAppID);
    void Clear();

private:
    struct UdpAcceptItem {
        AcceptedRequest request;
        uint32_t dwRefreshTick = 0;
    };

    // What a repeated request has in common with the first.
    struct Requester {
        explicit Requester(const AcceptedRequest& request);
        auto operator<=>(const Requester&) const = default;

        uint32_t dwSock;
        uint32_t dwIP;
        uint16_t wPort;
        uint16_t wSessionID;
        uint16_t wAppID;
    };

    using Items = std::map<uint16_t, UdpAcceptItem>;

    Items::iterator Erase(Items::iterator item);

    SessionIds* const m_pIds;
    VIDIZAVO::WLock m_lock;
    Items m_items;  // By local session id. Guarded by m_lock.
    // A tree, since the sender chooses the keys. Guarded by m_lock.
    std::map<Requester, uint16_t> m_idsByRequester;
};
