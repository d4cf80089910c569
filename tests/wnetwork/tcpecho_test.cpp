// Both ends in the library, driven by notifications alone: a wake-up that is lost stalls the test.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "tests/wnetwork/tcpfixture.h"

namespace test {
namespace {

// The ids that notifications have named, oldest first.
class HintQueue {
public:
    const NotifyInfo* Info() const { return &m_info; }

    std::optional<uint32_t> Next() {
        std::unique_lock lock(m_lock);
        const std::chrono::milliseconds patience(kPatienceMs);
        if (!m_arrived.wait_for(lock, patience, [this] { return !m_ids.empty(); })) return {};
        const uint32_t dwId = m_ids.front();
        m_ids.pop_front();
        return dwId;
    }

private:
    static BOOL OnNotify(uintptr_t context, uint32_t, uint32_t dwId, uint32_t, uintptr_t) {
        auto& self = *reinterpret_cast<HintQueue*>(context);
        const std::lock_guard lock(self.m_lock);
        self.m_ids.push_back(dwId);
        self.m_arrived.notify_one();
        return TRUE;
    }

    const NotifyInfo m_info{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify),
                            reinterpret_cast<uintptr_t>(this)};
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<uint32_t> m_ids;  // Guarded by m_lock.
};

class TcpEcho : public TcpTest {
protected:
    static constexpr uint16_t kPort = 7500;
    static constexpr size_t kClientsAtOnce = 4;
    static constexpr size_t kConnections = 40;
    static constexpr size_t kPiece = 60000;

    struct Client {
        size_t nTotal = 0;
        size_t nSent = 0;
        size_t nEchoed = 0;
    };

    void StartClient() {
        if (m_nStarted == kConnections) return;
        const uint32_t dwSock = Create(kPort, 0, m_hints.Info());
        ASSERT_NE(dwSock, 0U);
        Narrow(dwSock);
        m_clients[dwSock] = {.nTotal = ++m_nStarted % 2 ? 1 : 10 * kPiece};
    }

    // So that sends are refused often.
    void Narrow(uint32_t dwSock) {
        SetOption(dwSock, WNET_OPT_SEND_QUEUE_MAX, 0);
        SetOption(dwSock, WNET_OPT_SNDBUF, 0x2000);
    }

    void SendMore(uint32_t dwSock, Client& client) {
        while (const size_t nSize = std::min(kPiece, client.nTotal - client.nSent)) {
            const uint32_t dwResult = Send(dwSock, Stream(client.nSent, nSize));
            if (dwResult == WNET_ERR_BUFFER_FULL) return;
            ASSERT_EQ(dwResult, WNET_OK);
            client.nSent += nSize;
        }
    }

    void OnClientEvent(const Event& event, Client& client) {
        const uint32_t dwSock = event->dwSock;
        ASSERT_NE(TypeOf(event), WNET_EVENT_TCP_CLOSED);
        if (TypeOf(event) != WNET_EVENT_TCP_DATA) return SendMore(dwSock, client);
        ASSERT_TRUE(DataOf(event) == Stream(client.nEchoed, event->dwDataLen));
        client.nEchoed += event->dwDataLen;
        if (client.nEchoed < client.nTotal) return;
        m_pNet->CloseTcpSock(dwSock);
        m_clients.erase(dwSock);
    }

    // Stops reading for as long as its answers are not taken.
    void OnServerEvent(const Event& event) {
        const uint32_t dwSock = event->dwSock;
        if (TypeOf(event) == WNET_EVENT_TCP_ACCEPT) {
            Narrow(dwSock);
        } else if (TypeOf(event) == WNET_EVENT_TCP_SEND_COMPLETE) {
            m_pNet->PauseTcpRecv(dwSock, FALSE);
        } else if (TypeOf(event) == WNET_EVENT_TCP_CLOSED) {
            m_pNet->CloseTcpSock(dwSock);
            ++m_nEnded;
            StartClient();
        } else if (const uint32_t dwResult = Send(dwSock, DataOf(event));
                   dwResult == WNET_ERR_BUFFER_FULL) {
            m_pNet->PauseTcpRecv(dwSock, TRUE);
            ASSERT_EQ(m_pNet->SendTcpUrgentData(dwSock, event->pData, event->dwDataLen), WNET_OK);
        } else {
            // A late hint may bring a new connection's data before its announcement.
            ASSERT_EQ(dwResult, WNET_OK) << "echo on " << dwSock;
        }
    }

    void Drain(uint32_t dwId) {
        while (const Event event = PopTcp(dwId)) {
            const auto client = m_clients.find(dwId);
            client == m_clients.end() ? OnServerEvent(event) : OnClientEvent(event, client->second);
        }
    }

    HintQueue m_hints;
    std::map<uint32_t, Client> m_clients;
    size_t m_nStarted = 0;
    size_t m_nEnded = 0;
};

TEST_F(TcpEcho, NeedsNothingButNotificationsWhileIdsAreReused) {
    ASSERT_TRUE(Restart(2 * kClientsAtOnce, 1));
    ASSERT_NE(m_pNet->AddListen(kLoopbackIP, kPort, m_hints.Info()), 0U);
    for (size_t i = 0; i < kClientsAtOnce; ++i) {
        StartClient();
    }
    while (m_nEnded < kConnections && !HasFailure()) {
        const std::optional<uint32_t> id = m_hints.Next();
        ASSERT_TRUE(id) << "stalled after " << m_nEnded << " connections";
        Drain(*id);
    }
}

}  // namespace
}  // namespace test
