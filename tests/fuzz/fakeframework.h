// What the session manager needs of the framework, without a thread or a socket. Nothing is
// pooled, so the address sanitizer sees where each buffer and event ends, and when.
#pragma once

#include <cstring>

#include <memory>
#include <utility>
#include <vector>

#include "framework/configcenter.h"
#include "kestrum/memory.h"
#include "kestrum/network.h"
#include "kestrum/timers.h"
#include "sessionmanager/packets.h"
#include "tests/fuzz/input.h"

namespace fuzz {

// Outlives everything that refers to it.
template <typename Interface>
class Uncounted : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    // The count is fixed and Release never deletes, so an object's owner alone decides when it
    // ends. HeapBuffer overrides this pair to count for real.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Gives each request a heap block of its own, counts the blocks still alive and can make a chosen
// request fail. Buffers refer to the counter in here, so the allocator must outlive them.
class FakeAllocator final : public Uncounted<IMemoryAllocator> {
public:
    HRESULT Alloc(uint32_t dwSize, IWBuffer** ppBuffer) override {
        // With 3, two requests succeed and the third fails. The counter is then 0, which means no
        // planned failure, so later requests succeed again.
        const bool bFails = m_dwFailIn != 0 && --m_dwFailIn == 0;
        *ppBuffer = bFails ? nullptr : new HeapBuffer(dwSize, m_nLive);
        return bFails ? E_OUTOFMEMORY : S_OK;
    }

    // 1 makes the next request fail, 0 none.
    void FailIn(uint32_t dwRequests) { m_dwFailIn = dwRequests; }
    // True until the planned failure has taken place.
    bool WillFail() const { return m_dwFailIn != 0; }
    int LiveCount() const { return m_nLive; }

private:
    class HeapBuffer final : public Uncounted<IWBuffer> {
    public:
        // The block is zeroed. ++nLive both counts the buffer and yields the counter itself for
        // the reference to bind to.
        HeapBuffer(uint32_t dwSize, int& nLive)
            : m_pData(new uint8_t[dwSize]()), m_dwSize(dwSize), m_nLive(++nLive) {}
        ~HeapBuffer() { --m_nLive; }

        ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
        ULONG STDMETHODCALLTYPE Release() override {
            // Kept in a local, because the member is gone after the delete.
            const ULONG cRef = --m_cRef;
            if (cRef == 0) delete this;
            return cRef;
        }

        HRESULT GetUserData(uint32_t* pdwValue) override { return Set(*pdwValue, m_dwUserData); }
        HRESULT SetUserData(uint32_t dwValue) override { return Set(m_dwUserData, dwValue); }
        HRESULT GetDataLen(uint32_t* pdwLength) override { return Set(*pdwLength, m_dwLength); }
        HRESULT SetDataLen(uint32_t dwLength) override { return Set(m_dwLength, dwLength); }
        HRESULT GetBufferSize(uint32_t* pdwSize) override { return Set(*pdwSize, m_dwSize); }
        HRESULT GetBuffer(uint8_t** ppData) override { return Set(*ppData, Buffer()); }
        HRESULT SetData(const void* pSource, uint32_t dwLength) override {
            // Emptying the buffer first makes Append copy to its start.
            m_dwLength = 0;
            return Append(pSource, dwLength);
        }
        HRESULT Append(const void* pSource, uint32_t dwLength) override {
            // Compares with the room left, since a sum of both lengths could overflow. With size
            // 10 and length 4, 6 bytes fit and 7 fail the check. It relies on the length never
            // exceeding the size.
            FUZZ_CHECK(dwLength <= m_dwSize - m_dwLength);
            // memcpy may not be given a null source even for 0 bytes.
            if (dwLength != 0) std::memcpy(Buffer() + m_dwLength, pSource, dwLength);
            return SetDataLen(m_dwLength + dwLength);
        }
        uint32_t DataLen() override { return m_dwLength; }
        uint8_t* Buffer() override { return m_pData.get(); }

    private:
        // Serves getters and setters alike: the field is the caller's variable in the one case and
        // the member in the other.
        template <typename T>
        static HRESULT Set(T& field, T value) {
            field = value;
            return S_OK;
        }

        const std::unique_ptr<uint8_t[]> m_pData;
        const uint32_t m_dwSize;
        int& m_nLive;
        // The reference that Alloc hands to its caller.
        ULONG m_cRef = 1;
        uint32_t m_dwLength = 0;
        uint32_t m_dwUserData = 0;
    };

    uint32_t m_dwFailIn = 0;
    int m_nLive = 0;
};

// Its timers expire when the input says so.
class FakeTimers final : public Uncounted<IPvTimerManager> {
public:
    // Only remembers how it was started; the interval is ignored and nothing here makes it expire.
    // A new Start replaces the earlier settings.
    struct Timer final : IPvTimer {
        BOOL Start(BOOL bRepeats, uint32_t /*dwMs*/, const PvTimerNotify* pNotify) override {
            bRepeat = bRepeats;
            // The low 16 bits of lParam are taken as the session's id. The notification is read
            // without a test, so it must not be null.
            wSessionID = static_cast<uint16_t>(pNotify->lParam);
            return bRunning = true;
        }
        // Tells whether the timer was running, so a second Stop returns FALSE.
        BOOL Stop() override { return std::exchange(bRunning, false); }
        BOOL IsRunning() override { return bRunning; }
        BOOL IsMyId(uint32_t dwTimerID) override { return dwTimerID == dwID; }

        uint32_t dwID = 0;
        uint16_t wSessionID = 0;
        bool bRunning = false;
        bool bRepeat = false;
    };

    void MallocTimer(std::shared_ptr<IPvTimer>& pTimer) override {
        // The list keeps a reference of its own beside the caller's.
        pTimer = timers.emplace_back(std::make_shared<Timer>());
        // The id is the place in the list plus one, so the first timer gets 1 and none gets 0.
        timers.back()->dwID = static_cast<uint32_t>(timers.size());
    }
    void CreateGroupTimer(std::shared_ptr<IPvGroupTimer>&, uint8_t, uint32_t) override {}
    BOOL PrintFreeCount() override { return TRUE; }
    BOOL PrintTimers() override { return TRUE; }
    // Gives up the caller's reference only. The timer stays in the list, still running if it was
    // not stopped.
    void ReleaseTimer(std::shared_ptr<IPvTimer>& pTimer) override { pTimer.reset(); }

    std::vector<std::shared_ptr<Timer>> timers;
};

// Checks that no TCP socket is used once it has been closed, that nothing follows a bye, and that
// every packet is as long as it says. The UDP sockets are listens, which the session manager never
// closes.
class FakeNetwork final : public Uncounted<IWNetwork> {
public:
    // bOpen and bPaused follow the calls below. Nothing in FakeNetwork sets bEnded or bFull; they
    // are for whoever holds the reference from Sock.
    struct TcpSock {
        bool bOpen = true;
        bool bEnded = false;  // by the peer
        bool bPaused = false;
        bool bFull = false;
        uint32_t dwUserData = 0;
        Bytes sent;
        // Starts as a data packet, so that the first packet sent passes the check for a preceding
        // bye.
        uint8_t bLastType = kPacketData;  // of the packets sent
    };

    // Handles are consecutive from WNET_FIRST_TCP_SOCK. A closed socket keeps its place, so its
    // handle is not given out again before ForgetSocks and late use can be noticed.
    uint32_t AcceptSock() {
        m_socks.emplace_back();
        return EndSock() - 1;
    }
    // One past the last handle, so a loop can run from WNET_FIRST_TCP_SOCK up to it.
    uint32_t EndSock() const { return WNET_FIRST_TCP_SOCK + static_cast<uint32_t>(m_socks.size()); }
    // Throws for a handle that was never given out; one below the first wraps to a huge index and
    // throws as well. The reference lasts only until the next AcceptSock, which may move the
    // sockets.
    TcpSock& Sock(uint32_t dwSock) { return m_socks.at(dwSock - WNET_FIRST_TCP_SOCK); }
    // 0 stands for no socket and is simply not open, whereas an unknown handle throws in Sock.
    bool IsOpen(uint32_t dwSock) { return dwSock != 0 && Sock(dwSock).bOpen; }
    void ForgetSocks() { m_socks.clear(); }

    // Copies the data, so the caller's bytes may go away at once. The event belongs to the
    // receiver, who returns it through FreeTcpEvent or FreeUdpEvent; until then LiveCount includes
    // it.
    WNET_EVENT* MakeEvent(uint32_t nEventType, uint32_t dwSock, ByteView data) {
        auto* pEvent = new WNET_EVENT{};
        pEvent->nEventType = nEventType;
        pEvent->dwSock = dwSock;
        // Even without data this is a block of its own, which has to be deleted.
        pEvent->pData = new uint8_t[data.size()];
        pEvent->dwDataLen = static_cast<uint32_t>(data.size());
        std::ranges::copy(data, pEvent->pData);
        ++m_nLiveEvents;
        return pEvent;
    }
    int LiveCount() const { return m_nLiveEvents; }

    uint32_t FreeTcpEvent(uint32_t, WNET_EVENT* pEvent) override {
        delete[] pEvent->pData;
        delete pEvent;
        --m_nLiveEvents;
        return WNET_OK;
    }
    uint32_t PauseTcpRecv(uint32_t dwSock, BOOL bPause) override {
        Use(dwSock).bPaused = bPause;
        return WNET_OK;
    }
    uint32_t SetTcpUserData(uint32_t dwSock, uint32_t dwUserData) override {
        Use(dwSock).dwUserData = dwUserData;
        return WNET_OK;
    }
    uint32_t CloseTcpSock(uint32_t dwSock) override {
        Use(dwSock).bOpen = false;
        return WNET_OK;
    }
    uint32_t SendTcpData(uint32_t dwSock, const void* pData, uint32_t dwLength) override {
        // A full socket refuses the whole write and records none of it. Urgent data is not held up
        // by this.
        if (Use(dwSock).bFull) return WNET_ERR_BUFFER_FULL;
        return SendTcpUrgentData(dwSock, pData, dwLength);
    }
    // One write may carry several whole packets, such as the acknowledgements of one read.
    uint32_t SendTcpUrgentData(uint32_t dwSock, const void* pData, uint32_t dwLength) override {
        const ByteView data(static_cast<const uint8_t*>(pData), dwLength);
        std::vector<ByteView> packets;
        // Steps over the packet just added. FirstPacket insists on at least a header, so the rest
        // shrinks each time and the loop ends.
        for (ByteView rest = data; !rest.empty(); rest = rest.subspan(packets.back().size())) {
            packets.push_back(FirstPacket(rest));
        }
        FUZZ_CHECK(!packets.empty());
        TcpSock& sock = Use(dwSock);
        // Comes after the packets were split, so a malformed write is caught even when the peer
        // has gone and the data is dropped.
        if (sock.bEnded) return WNET_ERR_NOT_CONNECTED;
        for (const ByteView packet : packets) {
            const uint8_t bType = ParseHeader(packet)->bPacketType;
            // Stores the new type and looks at the one before it. A bye may thus end a write, but
            // a packet after it fails, whether in the same write or a later one.
            FUZZ_CHECK(std::exchange(sock.bLastType, bType) != kPacketBye);
        }
        sock.sent.insert(sock.sent.end(), data.begin(), data.end());
        return WNET_OK;
    }
    uint32_t SendUdpData(uint32_t dwSock, const void* pData, uint32_t dwLength, uint32_t,
                         uint16_t) override {
        // Handles from WNET_FIRST_TCP_SOCK upwards are TCP sockets and have no place here.
        FUZZ_CHECK(dwSock != 0 && dwSock < WNET_FIRST_TCP_SOCK && dwLength <= WNET_MAX_UDP_SEND);
        CheckPacket(pData, dwLength);
        return WNET_OK;
    }
    uint32_t CloseUdpSock(uint32_t) override { Fail("a listen stays open", __FILE__, __LINE__); }

    // An accepting side does without the rest.
    using Word = uint32_t;
    using Notify = const NotifyInfo*;
    static constexpr Word kNo = WNET_ERR_NOT_SUPPORT;
    Word SetProxy(const WNET_PROXY_INFO*) override { return kNo; }
    Word TestProxy(const WNET_PROXY_INFO*, const char*, uint16_t) override { return kNo; }
    // The calls that create a handle return 0, which IsOpen takes for no socket, rather than an
    // error code that could pass for a handle.
    Word AddListen(Word, uint16_t, Notify) override { return 0; }
    Word RemoveListen(Word) override { return kNo; }
    Word CreateTcpSock(Word, uint16_t, Word, Notify, Word) override { return 0; }
    Word SetSockNotify(Word, Notify) override { return kNo; }
    WNET_EVENT* PopupTcpMsg(Word, Word) override { return nullptr; }
    Word SetSockOpt(Word, Word, const Word*, Word*) override { return kNo; }
    Word GetSockOpt(Word, Word, Word*, Word*) override { return kNo; }
    Word CreateUdpSock(Word, uint16_t, BOOL, Notify, Word) override { return 0; }
    Word SetUdpNotify(Word, Notify) override { return kNo; }
    Word SetUdpUserData(Word, Word) override { return kNo; }
    Word JoinUdpGroup(Word, Word) override { return kNo; }
    Word LeaveUdpGroup(Word, Word) override { return kNo; }
    WNET_EVENT* PopupUdpMsg(Word, Word) override { return nullptr; }
    // UDP events are made by MakeEvent too, so they are freed and counted the same way.
    Word FreeUdpEvent(Word, WNET_EVENT* pEvent) override { return FreeTcpEvent(0, pEvent); }
    Word SetUdpSockOpt(Word, Word, const Word*, Word*) override { return kNo; }
    Word GetUdpSockOpt(Word, Word, Word*, Word*) override { return kNo; }
    Word SetPacedCtr(BOOL, Word) override { return kNo; }
    Word Ping(Word, Notify) override { return kNo; }
    Word GetPingResult(Word, Word*, Word*, Word*) override { return kNo; }
    Word CancelPing(Word, Notify) override { return kNo; }
    WNET_EVENT* AllocTcpEvent() override { return nullptr; }
    WNET_EVENT* AllocUdpEvent() override { return nullptr; }
    Word GetProxy(WNET_PROXY_INFO*) override { return kNo; }
    BOOL GetLocalAddr(Word*, uint16_t*, const Word*, const uint16_t*) override { return FALSE; }
    Word GetStatistics(WNET_STATISTICS*, WNET_STATISTICS*) override { return kNo; }

private:
    // The TCP calls on a socket go through here, which is what catches use after CloseTcpSock.
    TcpSock& Use(uint32_t dwSock) {
        FUZZ_CHECK(IsOpen(dwSock));
        return Sock(dwSock);
    }

    // A datagram holds exactly one packet.
    static ByteView CheckPacket(const void* pData, uint32_t dwLength) {
        const ByteView packet(static_cast<const uint8_t*>(pData), dwLength);
        // A datagram of 12 bytes whose header says 10 fails, as do too few bytes.
        FUZZ_CHECK(FirstPacket(packet).size() == dwLength);
        return packet;
    }

    // The whole packet that the bytes begin with.
    static ByteView FirstPacket(ByteView bytes) {
        const auto header = ParseHeader(bytes);
        // The header is tested before it is read. The lower bound keeps a size of 0 from looping
        // forever in SendTcpUrgentData, and the upper one keeps the view within the bytes.
        FUZZ_CHECK(header && header->wPacketSize >= kHeaderSize &&
                   header->wPacketSize <= bytes.size());
        return bytes.first(header->wPacketSize);
    }

    std::vector<TcpSock> m_socks;
    int m_nLiveEvents = 0;
};

// Hands out its own members as the framework's services. Their count is fixed, so the pointers are
// borrowed and must not be used after this object is gone.
class FakeFramework final : public Uncounted<IUnknown> {
public:
    // ITimerAllocator gets S_OK with a null pointer, while other unknown ids get E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(const IID& iid, void** ppv) override {
        *ppv = nullptr;
        // Cast to the interface before it turns into void*, since the receiver reads it back as
        // that interface.
        if (iid == IID_IWNetwork) *ppv = static_cast<IWNetwork*>(&network);
        if (iid == IID_IMemoryAllocator) *ppv = static_cast<IMemoryAllocator*>(&allocator);
        if (iid == IID_IPvTimerManager) *ppv = static_cast<IPvTimerManager*>(&timers);
        if (iid == IID_IConfigCenter) *ppv = static_cast<IConfigCenter*>(&m_configCenter);
        // This one is asked for, and never called.
        return *ppv || iid == IID_ITimerAllocator ? S_OK : E_NOINTERFACE;
    }

    FakeNetwork network;
    FakeAllocator allocator;
    FakeTimers timers;

private:
    // Declared last, so the three services above already exist when its constructor is given this
    // object.
    CConfigCenter m_configCenter{this};
};

}  // namespace fuzz
