// The test's own resolv.conf and hosts file, in place of the machine's. Linux only.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing.h"
#include "sessionmanager/dns/dnsclient.h"
#include "tests/support/files.h"
#include "tests/support/scriptedpeer.h"

namespace test {

// Every loopback address answers pings.
inline constexpr uint32_t kMainIP = VIDIZAVO::MakeIP(127, 0, 0, 53);
inline constexpr uint32_t kSecondaryIP = VIDIZAVO::MakeIP(127, 0, 0, 54);
inline constexpr uint32_t kUnreachableIP = VIDIZAVO::MakeIP(192, 0, 2, 1);

class NameServiceTest : public testing::Test {
protected:
    using ChildProcess = platform::testing::ChildProcess;

    void SetUp() override {
        if (std::getenv("KESTRUM_NO_ISOLATION")) GTEST_SKIP() << "Needs a mount namespace";
        UseServers({kMainIP, kSecondaryIP});
        WriteWholeFile("hosts");
        WriteWholeFile("nsswitch.conf", "hosts: files dns\n");
        for (const std::string file : {"resolv.conf", "hosts", "nsswitch.conf"}) {
            ASSERT_EQ(ChildProcess("mount", {"--bind", file, "/etc/" + file}).Wait(kPatienceMs), 0);
            m_mounted.push_back("/etc/" + file);
        }
    }

    void TearDown() override {
        for (const std::string& file : m_mounted) {
            ChildProcess("umount", {"--lazy", file}).Wait(kPatienceMs);
        }
    }

    // The system's resolver waits for a silent one for longer than any test does.
    static void UseServers(const std::vector<uint32_t>& servers) {
        std::string text = "options timeout:30\nnameserver fe80::1\n";
        for (const uint32_t dwIP : servers) {
            text += "nameserver " + VIDIZAVO::IPToString(dwIP) + "\n";
        }
        WriteWholeFile("resolv.conf", text);
    }

private:
    std::vector<std::string> m_mounted;
};

// A real name server for the domain "test".
class Dnsmasq {
public:
    // In the foreground it keeps its user, which is the only one that a user namespace has.
    explicit Dnsmasq(uint32_t dwIP)
        : m_process("dnsmasq",
                    {"--no-daemon", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                     "--bind-interfaces", "--local=/test/", "--local-ttl=60",
                     "--listen-address=" + VIDIZAVO::IPToString(dwIP),
                     "--host-record=one.test,127.0.0.1", "--host-record=two.test,127.0.0.2",
                     "--host-record=two.test,127.0.0.3", "--cname=alias.test,two.test",
                     "--cname=www.test,alias.test", "--mx-host=one.test,mx.one.test"}) {
        EXPECT_THAT(m_process.ReadLine(kPatienceMs).value_or(""), testing::HasSubstr("started"));
    }

private:
    platform::testing::ChildProcess m_process;
};

// A name server that the test plays.
class ScriptedServer : public UdpPeer {
public:
    explicit ScriptedServer(uint32_t dwIP) : UdpPeer(kDnsPort, dwIP) {}

    std::string NextQuery() { return Read(&m_client).value_or(std::string(kHeaderSize, '\0')); }
    Endpoint Client() const { return m_client; }
    void Reply(std::string_view datagram) { EXPECT_TRUE(Send(datagram, m_client)); }

    // The number of queries that waited.
    size_t Drain() {
        size_t nCount = 0;
        for (; IsReadable(); ++nCount) {
            NextQuery();
        }
        return nCount;
    }

private:
    static constexpr size_t kHeaderSize = 12;

    Endpoint m_client;
};

}  // namespace test
