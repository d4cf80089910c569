/*
 * Lends pooled sockets out under numeric ids. A create or an accept takes an object from the pool,
 * opens it outside the table lock, then enters it in the table and hands it to the subclass; later
 * calls find it by id. A close, a refused accept, a failed create and Stop all end in GiveBack,
 * which undoes this. Start must come first, since TakeSocket yields nothing before it.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/itimer.h"
#include "baselib/netutil.h"
#include "baselib/welementallocator.h"
#include "baselib/wlock.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/managers.h"
#include "wnetwork/socket/socktable.h"
#include "wnetwork/socket/trafficcounters.h"

namespace WNET_NETWORK {

// Owns the TCP sockets, of the CTcpSock subclass T, and routes calls to them by id. A subclass
// drives them, and calls Stop in its destructor.
template <typename T>
class CTcpManagerImp : public VIDIZAVO::ITimer, public ITcpManager {
public:
    // An idle socket is found at the first sweep after its time-out. With 900000 ms that is after
    // 900 to 930 s of silence, if the timer is punctual.
    static constexpr uint32_t kSweepIntervalMs = 30000;

    // The pool is the library's own, from which the sockets take their buffers.
    uint32_t Start(VIDIZAVO::WMemoryAllocator* pBufferPool, uint32_t dwMaxSocks) override;
    uint32_t Stop() override;

    uint32_t CreateSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                        const NotifyInfo* pNotify, uint32_t dwUserData) override;
    uint32_t OnAcceptSock(const AcceptRecord* pRecord) override;
    void OnAcceptResult(uint32_t dwSock, BOOL bAccepted, uint32_t dwSerial) override;
    uint32_t CloseSock(uint32_t dwSock) override;
    WNET_EVENT* PopupMsg(uint32_t dwSock, uint32_t dwReserved) override;
    int OnTimer(uint32_t dwTimerID) override;

    uint32_t SendData(uint32_t dwSock, const void* pData, uint32_t dwLength, BOOL bForce) override {
        m_counters.CountSend(dwLength);
        return m_table.Shared(dwSock,
                              [&](T& sock) { return sock.SendData(pData, dwLength, bForce); });
    }
    uint32_t PauseRecv(uint32_t dwSock, BOOL bPause) override {
        return m_table.Exclusive(dwSock, [&](T& sock) { return sock.PauseRecv(bPause); });
    }
    uint32_t SetUserData(uint32_t dwSock, uint32_t dwUserData) override {
        return m_table.Exclusive(dwSock, [&](T& sock) { return sock.SetUserData(dwUserData); });
    }
    uint32_t SetNotify(uint32_t dwSock, const NotifyInfo* pNotify) override {
        return m_table.Exclusive(dwSock, [&](T& sock) { return sock.SetNotify(pNotify); });
    }
    uint32_t GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                        uint32_t* pdwLength) override {
        return m_table.Shared(
            dwSock, [&](T& sock) { return sock.GetSockOpt(dwOption, pdwValue, pdwLength); });
    }
    uint32_t SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                        uint32_t* pdwLength) override {
        return m_table.Exclusive(
            dwSock, [&](T& sock) { return sock.SetSockOpt(dwOption, pdwValue, pdwLength); });
    }
    uint32_t GetStatistics(uint32_t* pdwSendCalls, uint32_t* pdwDataEventsTaken,
                           uint32_t* pdwBytesSent, uint32_t* pdwBytesTaken) override {
        return m_counters.Get(pdwSendCalls, pdwDataEventsTaken, pdwBytesSent, pdwBytesTaken);
    }

protected:
    using Table = SockTable<T, WNET_FIRST_TCP_SOCK>;

    // These three run under the exclusive table lock.
    virtual void RemoveSock(T* pSock) = 0;
    // After any result but WNET_OK the manager calls RemoveSock for the same socket, so a failed
    // add must allow for that.
    virtual uint32_t AddSock(T* pSock) = 0;
    virtual uint32_t AddAcceptedSock(T* pSock) = 0;
    virtual uint32_t InternalStart() = 0;
    // Also runs when Start was never called, since a subclass's destructor calls Stop in any case.
    virtual void InternalStop() = 0;

    static uint32_t IndexOf(uint32_t dwSock) { return Table::IndexOf(dwSock); }
    uint32_t GetMaxSocks() const { return m_dwMaxSocks; }

private:
    static constexpr uint32_t kGrowCount = 100;

    // While m_dwMaxSocks is 0, before Start and after Stop, no id is in range.
    bool IsInRange(uint32_t dwSock) const { return IndexOf(dwSock) < m_dwMaxSocks; }
    T* TakeSocket();
    // These two need the exclusive table lock.
    bool Register(T* pSock, uint32_t (CTcpManagerImp::*pAdd)(T*));
    void GiveBack(T* pSock);

    // Constant between Start and Stop.
    std::atomic<bool> m_bStarted = false;
    uint32_t m_dwMaxSocks = 0;
    std::atomic<uint32_t> m_dwTimerID = 0;

    // Its objects live until Stop, so PopupMsg may use one that is being closed.
    VIDIZAVO::WElementAllocator<T> m_pool{kGrowCount};
    TrafficCounters m_counters;

    Table m_table;
    uint32_t m_dwNextId = WNET_FIRST_TCP_SOCK;  // Guarded by the table lock.
    uint32_t m_dwInUse = 0;  // Guarded by the table lock. Counts a create that is under way too.
};

template <typename T>
uint32_t CTcpManagerImp<T>::Start(VIDIZAVO::WMemoryAllocator* pBufferPool, uint32_t dwMaxSocks) {
    if (!pBufferPool || dwMaxSocks == 0) return WNET_ERR_PARAM;
    if (m_bStarted) return WNET_OK;
    if (!m_table.Create(dwMaxSocks)) return WNET_ERR_NO_MEMORY;
    m_dwMaxSocks = dwMaxSocks;
    if (const uint32_t dwResult = InternalStart(); dwResult != WNET_OK) return dwResult;
    if (auto* pTimers = CGlobalConfig::Timers()) {
        m_dwTimerID = pTimers->SetTimer(this, kSweepIntervalMs);
    }
    // Last, since TakeSocket lets creates and accepts in as soon as it sees this.
    m_bStarted = true;
    return WNET_OK;
}

template <typename T>
uint32_t CTcpManagerImp<T>::Stop() {
    // Once this is 0, a late tick with the old id no longer matches in OnTimer.
    if (const uint32_t dwTimerID = m_dwTimerID.exchange(0)) {
        CGlobalConfig::Timers()->KillTimer(dwTimerID);
    }
    {
        VIDIZAVO::WAutoWriteLock lock(m_table.GetLock());
        m_table.ForEach([this](T& sock) { GiveBack(&sock); });
    }
    // Before the table goes: until now a callback on a work thread may have been in PopupMsg.
    InternalStop();
    m_bStarted = false;
    m_table.Destroy();
    m_dwMaxSocks = 0;
    m_dwNextId = WNET_FIRST_TCP_SOCK;
    m_pool.FreeAll();
    return WNET_OK;
}

// The object counts as in use at once, before the table knows it, so that creates under way
// together cannot exceed the limit. Each one taken must later pass through GiveBack, which lowers
// the count again.
template <typename T>
T* CTcpManagerImp<T>::TakeSocket() {
    if (!m_bStarted) return nullptr;
    VIDIZAVO::WAutoWriteLock lock(m_table.GetLock());
    if (m_dwInUse >= m_dwMaxSocks) return nullptr;
    // The pool hands out its new objects first. Those for which no id is left are not given back,
    // so that it gets round to the ones that have an id.
    while (T* pSock = m_pool.Alloc()) {
        // An object keeps its id when it is reused. With a limit of 150 and 200 pooled objects,
        // 150 get ids; a take after a close may then pass over the 50 without one before it
        // reaches the freed object.
        if (pSock->GetSockId() == 0) {
            if (!IsInRange(m_dwNextId)) continue;
            pSock->SetSockId(m_dwNextId++);
        }
        ++m_dwInUse;
        return pSock;
    }
    return nullptr;
}

// pAdd selects AddSock or AddAcceptedSock. On false the table entry is still there, and the caller
// must clear it with GiveBack.
template <typename T>
bool CTcpManagerImp<T>::Register(T* pSock, uint32_t (CTcpManagerImp::*pAdd)(T*)) {
    // Into the table first: the work thread may notify before the call returns.
    m_table.Set(pSock->GetSockId(), pSock);
    return (this->*pAdd)(pSock) == WNET_OK;
}

template <typename T>
void CTcpManagerImp<T>::GiveBack(T* pSock) {
    // The order matters: Close needs the socket to itself, so the subclass lets go of it first,
    // and the pool gets it last because the next TakeSocket may hand it out. A socket whose create
    // failed comes here without having been added, so RemoveSock must accept one that it does not
    // know.
    RemoveSock(pSock);
    pSock->Close();
    m_table.Set(pSock->GetSockId(), nullptr);
    m_pool.Free(pSock);
    --m_dwInUse;
}

template <typename T>
uint32_t CTcpManagerImp<T>::CreateSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                                       const NotifyInfo* pNotify, uint32_t dwUserData) {
    T* pSock = TakeSocket();
    if (!pSock) return 0;
    const uint32_t dwSock = pSock->GetSockId();
    const auto log = [&](const char* pszWhat) {
        WNET_LOG("%s ip : %s, port = %d,sock = %d.\n", pszWhat, VIDIZAVO::IPToString(dwIP).c_str(),
                 wPort, dwSock);
    };
    log("start to create connecting sock,");

    // Outside the lock, since it may block for long.
    BOOL bConnectedNow = FALSE;
    bool bCreated =
        pSock->CreateSock(dwIP, wPort, dwTimeoutMs, pNotify, dwUserData, &bConnectedNow) == WNET_OK;
    {
        VIDIZAVO::WAutoWriteLock lock(m_table.GetLock());
        bCreated = bCreated && Register(pSock, &CTcpManagerImp::AddSock);
        if (!bCreated) {
            GiveBack(pSock);
        } else if (bConnectedNow && dwTimeoutMs == 0) {
            // Only time-out 0 leaves the connected event to be raised here. It follows Register,
            // so that PopupMsg finds the socket when the notification callback calls it.
            pSock->OnConnect();
        }
    }
    log(bCreated ? "finish to create connecting sock," : "failed to connect");
    return bCreated ? dwSock : 0;
}

template <typename T>
uint32_t CTcpManagerImp<T>::OnAcceptSock(const AcceptRecord* pRecord) {
    T* pSock = pRecord ? TakeSocket() : nullptr;
    if (!pSock) return 0;
    const bool bAttached = pSock->AttachSock(pRecord) == WNET_OK;
    VIDIZAVO::WAutoWriteLock lock(m_table.GetLock());
    if (bAttached && Register(pSock, &CTcpManagerImp::AddAcceptedSock)) return pSock->GetSockId();
    // When 0 is returned the handle stays with the caller, so it must be out of the socket before
    // GiveBack closes that.
    pSock->DetachHandle();
    GiveBack(pSock);
    return 0;
}

template <typename T>
void CTcpManagerImp<T>::OnAcceptResult(uint32_t dwSock, BOOL bAccepted, uint32_t dwSerial) {
    const uint32_t dwResult = m_table.Exclusive(dwSock, [&](T& sock) {
        // Ids are reused, so a late answer may name a socket that has since been closed and
        // accepted anew. The serial keeps it from confirming or closing the new connection.
        if (sock.GetAcceptSerial() != dwSerial) return WNET_ERR_FAIL;
        bAccepted ? sock.OnAcceptConfirmed() : GiveBack(&sock);
        return WNET_OK;
    });
    if (!bAccepted && dwResult == WNET_OK) WNET_LOG("close sock : %d.\n", dwSock);
}

template <typename T>
uint32_t CTcpManagerImp<T>::CloseSock(uint32_t dwSock) {
    const uint32_t dwResult = m_table.Exclusive(dwSock, [this](T& sock) {
        GiveBack(&sock);
        return WNET_OK;
    });
    if (IsInRange(dwSock)) WNET_LOG("close sock : %d.\n", dwSock);
    return dwResult;
}

template <typename T>
WNET_EVENT* CTcpManagerImp<T>::PopupMsg(uint32_t dwSock, uint32_t dwReserved) {
    if (!IsInRange(dwSock)) return nullptr;
    // Not through Shared or Exclusive: CreateSock and OnTimer can cause a notification while they
    // hold the exclusive lock, and its callback may call PopupMsg.
    T* pSock = m_table.Find(dwSock);
    if (!pSock) {
        WNET_LOG("PopupMsg Failed,Not Found Sock %d.\n", dwSock);
        return nullptr;
    }
    WNET_EVENT* pEvent = pSock->PopupMsg(dwReserved);
    m_counters.CountTaken(pEvent);
    return pEvent;
}

template <typename T>
int CTcpManagerImp<T>::OnTimer(uint32_t dwTimerID) {
    // A tick that comes before Start has stored the id is passed over too; the next one does the
    // sweep.
    if (dwTimerID != m_dwTimerID) return VIDIZAVO::TIMER_KEEP;
    VIDIZAVO::WAutoWriteLock lock(m_table.GetLock());
    m_table.ForEach([](T& sock) { sock.Sweep(); });
    return VIDIZAVO::TIMER_KEEP;
}

}  // namespace WNET_NETWORK
