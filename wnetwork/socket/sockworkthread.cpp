#include "wnetwork/socket/sockworkthread.h"

#include <new>

#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using platform::NetworkEvents;
using VIDIZAVO::WAutoLock;

namespace {

constexpr uint32_t kHandles = MAXIMUM_WAIT_OBJECTS;
constexpr DWORD kFailedWaitPauseMs = 1;

struct Handler {
    long nEvent;
    const char* pszName;
    int NetworkEvents::*pError;
    int (IWSock::*pHandle)();
};

constexpr Handler kHandlers[] = {
    {FD_ACCEPT, "FD_ACCEPT", &NetworkEvents::nAcceptError, &IWSock::OnAccept},
    {FD_CONNECT, "FD_CONNECT", &NetworkEvents::nConnectError, &IWSock::OnConnect},
    {FD_READ, "FD_READ", &NetworkEvents::nReadError, &IWSock::OnRead},
    {FD_WRITE, "FD_WRITE", &NetworkEvents::nWriteError, &IWSock::OnWrite},
};

// False when the socket is to be closed.
bool Dispatch(IWSock& sock, const NetworkEvents& events) {
    bool bAlive = true;
    for (const Handler& handler : kHandlers) {
        if (!(events.nEvents & handler.nEvent)) continue;
        const int nError = events.*handler.pError;
        if (nError == 0 && (sock.*handler.pHandle)() >= 0) continue;
        WNET_LOG("SockWorkThread::%s error,sock = %d,errorcode = %d.\n", handler.pszName,
                 sock.GetSockId(), nError);
        bAlive = false;
    }
    if (events.nEvents & FD_CLOSE) {
        WNET_LOG("SockWorkThread::Received sock FD_CLOSE event,sock = %d.\n", sock.GetSockId());
        bAlive = false;
    }
    return bAlive;
}

}  // namespace

uint32_t CSockWorkThread::Start() {
    if (IsRunning()) return WNET_OK;
    bool bReady = GetStopEvent() && m_prepared.GetHandle();
    for (Slot& slot : m_slots) {
        slot.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        bReady = bReady && slot.event;
    }
    if (bReady && StartThread(TRUE, nullptr) && m_prepared.Wait(INFINITE) && m_bCanWait) {
        return WNET_OK;
    }
    Stop();
    return WNET_ERR_FAIL;
}

uint32_t CSockWorkThread::Stop() {
    WThread::StopThread();
    WAutoLock lock(&m_slotLock);
    for (Slot& slot : m_slots) {
        slot.pSock = nullptr;
        slot.event.reset();
    }
    return WNET_OK;
}

uint32_t CSockWorkThread::AddSock(uint32_t dwSlot, IWSock* pSock, long nEventMask) {
    if (!pSock || dwSlot >= kSlots) return WNET_ERR_PARAM;
    WAutoLock lock(&m_slotLock);
    Slot& slot = m_slots[dwSlot];
    if (!slot.event || slot.pSock) return WNET_ERR_FAIL;
    if (!platform::EventSelect(pSock->GetSocket(), slot.event.get(), nEventMask)) {
        return WNET_ERR_FAIL;
    }
    slot.pSock = pSock;
    return WNET_OK;
}

uint32_t CSockWorkThread::RemoveSock(uint32_t dwSlot, IWSock* pSock) {
    if (!pSock || dwSlot >= kSlots) return WNET_ERR_PARAM;
    WAutoLock lock(&m_slotLock);
    if (m_slots[dwSlot].pSock == pSock) Vacate(m_slots[dwSlot]);
    return WNET_ERR_FAIL;
}

void CSockWorkThread::Wake(uint32_t dwSlot) {
    // The flag first: Serve resets the event before it looks at the flag.
    m_slots[dwSlot].bWoken = true;
    SetEvent(m_slots[dwSlot].event.get());
}

DWORD CSockWorkThread::ThreadProc() {
    // A thread that cannot wait must not start: its sockets would never hear anything.
    m_bCanWait = platform::PrepareSocketWaits();
    m_prepared.Set();
    if (!m_bCanWait) return 0;
    WNET_LOG("Sock work thread %d running.\n", GetCurrentThreadId());

    // A wait reports the first signalled handle, so a busy socket would starve those behind it.
    // With the handles listed twice, each wait can begin after the one that was served last.
    std::array<HANDLE, size_t{2} * kHandles> handles{};
    for (uint32_t i = 0; i < kHandles; ++i) {
        handles[i] = handles[i + kHandles] = i < kSlots ? m_slots[i].event.get() : GetStopEvent();
    }
    uint32_t dwFirst = 0;
    while (!IsStopRequested()) {
        const DWORD dwWait = WaitForMultipleObjects(kHandles, &handles[dwFirst], FALSE, INFINITE);
        if (dwWait >= WAIT_OBJECT_0 + kHandles) {
            Sleep(kFailedWaitPauseMs);
            continue;
        }
        const uint32_t dwSlot = (dwFirst + dwWait - WAIT_OBJECT_0) % kHandles;
        if (dwSlot == kSlots) break;
        Serve(m_slots[dwSlot]);
        dwFirst = dwSlot + 1;
    }

    WNET_LOG("Sock work thread %d exit.\n", GetCurrentThreadId());
    return 0;
}

void CSockWorkThread::Serve(Slot& slot) {
    WAutoLock lock(&m_slotLock);
    IWSock* pSock = slot.pSock;
    const auto events =
        pSock ? platform::EnumNetworkEvents(pSock->GetSocket(), slot.event.get()) : std::nullopt;
    if (!events) ResetEvent(slot.event.get());
    const bool bWoken = slot.bWoken.exchange(false);
    if (!pSock) return;

    bool bAlive = !bWoken || pSock->OnWake() >= 0;
    if (events && !Dispatch(*pSock, *events)) bAlive = false;
    if (bAlive || !pSock->ReadyToClose()) return;
    Vacate(slot);
    pSock->OnClose();
}

void CSockWorkThread::Vacate(Slot& slot) {
    platform::EventSelect(slot.pSock->GetSocket(), slot.event.get(), 0);
    ResetEvent(slot.event.get());
    slot.bWoken = false;
    slot.pSock = nullptr;
}

uint32_t SockWorkThreads::Create(uint32_t dwMaxSocks) {
    const uint64_t nThreads =
        (uint64_t{dwMaxSocks} + CSockWorkThread::kSlots - 1) / CSockWorkThread::kSlots;
    m_threads.reset(new (std::nothrow) CSockWorkThread[nThreads]);
    return m_threads ? WNET_OK : WNET_ERR_NO_MEMORY;
}

void SockWorkThreads::Destroy() {
    m_threads.reset();
}

uint32_t SockWorkThreads::AddSock(uint32_t dwIndex, IWSock* pSock, long nEventMask) {
    CSockWorkThread& thread = ThreadOf(dwIndex);
    if (const uint32_t dwResult = thread.Start(); dwResult != WNET_OK) {
        WNET_LOG_AT(Palvane::LOG_LEVEL_ERROR, "ERROR:Start workthread failed, errno = %d.\n",
                    dwResult);
        return dwResult;
    }
    return thread.AddSock(SlotOf(dwIndex), pSock, nEventMask);
}

void SockWorkThreads::RemoveSock(uint32_t dwIndex, IWSock* pSock) {
    ThreadOf(dwIndex).RemoveSock(SlotOf(dwIndex), pSock);
}

void SockWorkThreads::Wake(uint32_t dwIndex) {
    ThreadOf(dwIndex).Wake(SlotOf(dwIndex));
}

}  // namespace WNET_NETWORK
