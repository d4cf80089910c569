// The system's network settings as the library reads them, and the socket library's start-up.
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/nameservice.h"
#include "platform/network.h"
#include "platform/socket.h"
#include "tests/support/files.h"

namespace platform {
namespace {

using ::testing::Contains;

// The IPv4 name servers that the machine's resolv.conf names. Under Wine the machine's root is
// drive Z:, and Wine's IP Helper reads the same file.
std::vector<std::string> ConfiguredServers() {
    std::vector<std::string> servers;
    for (const char* pszPath : {"/etc/resolv.conf", "Z:/etc/resolv.conf"}) {
        std::error_code ignored;
        if (!std::filesystem::exists(pszPath, ignored)) continue;
        for (std::string& server : ParseResolvConf(test::ReadWholeFile(pszPath))) {
            if (server.find(':') == std::string::npos) servers.push_back(std::move(server));
        }
        break;
    }
    return servers;
}

TEST(NameServers, AreTheMachinesOwn) {
    const std::vector<std::string> configured = ConfiguredServers();
    if (configured.empty()) GTEST_SKIP() << "The machine names no IPv4 name server";
    const std::vector<std::string> found = ListNameServers();
    for (const std::string& server : configured)
        EXPECT_THAT(found, Contains(server));
}

TEST(SocketLibrary, StaysStartedWhileASocketIsOpen) {
    ASSERT_TRUE(StartSocketLibrary());
    const UniqueSocket sock(OpenSocket(SocketType::kUdp));
    ASSERT_TRUE(sock);
    // The last stop of all would close every socket that is still open.
    StopSocketLibrary();
    EXPECT_TRUE(SetNonBlocking(sock.Get(), true));
}

}  // namespace
}  // namespace platform
