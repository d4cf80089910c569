#pragma once

#include <cstdint>
#include <map>

#include "baselib/wlock.h"
#include "kestrum/notify.h"
#include "sessionmanager/packets.h"

// The applications that accept sessions. Thread-safe.
class CAppManager {
public:
    BOOL Init() { return TRUE; }
    void Clear();

    // Only the low byte of the security type counts.
    HRESULT RegisterApplication(uint16_t wAppID, const NotifyInfo* pNotify,
                                uint32_t dwSecurityType);
    HRESULT UnregisterApplication(uint16_t wAppID);

    // TRUE when the application's security type is among the offered ones. For a registered
    // application the outputs are filled either way.
    BOOL VerifySecurityType(uint16_t wAppID, ByteView offeredTypes, uint8_t* pbSecurityType,
                            NotifyInfo* pNotify);

private:
    struct Application {
        NotifyInfo notify;
        uint8_t bSecurityType;
    };

    VIDIZAVO::WLock m_lock;
    std::map<uint16_t, Application> m_applications;  // Guarded by m_lock.
};
