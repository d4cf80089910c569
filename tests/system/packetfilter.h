// Loses packets on the loopback of the test's own network namespace, with nftables. Linux only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/testing.h"
#include "tests/support/wait.h"

namespace test {

// Drops what matches for as long as it lives; without a match, everything.
class PacketFilter {
public:
    // Never on the machine's own network.
    static bool IsAllowed() {
        const char* pszValue = std::getenv("KESTRUM_NO_ISOLATION");
        return !pszValue || std::string_view(pszValue) != "1";
    }

    // On the way in, so that a sender sees no error.
    explicit PacketFilter(const std::string& match = "") {
        Run("add table ip soak; add chain ip soak in { type filter hook input priority 0; }; "
            "add rule ip soak in " +
            match + " counter drop");
    }

    ~PacketFilter() { Run("delete table ip soak"); }
    PacketFilter(const PacketFilter&) = delete;
    PacketFilter& operator=(const PacketFilter&) = delete;

    static uint64_t CountDropped() {
        constexpr std::string_view kLabel = "counter packets ";
        const std::string rules = Run("list table ip soak");
        return std::stoull(rules.substr(rules.find(kLabel) + kLabel.size()));
    }

private:
    static std::string Run(const std::string& commands) {
        platform::testing::ChildProcess nft("nft", {commands});
        std::string output;
        while (const auto line = nft.ReadLine(kPatienceMs))
            output += *line + '\n';
        EXPECT_EQ(nft.Wait(kPatienceMs), 0) << "nft " << commands << '\n' << output;
        return output;
    }
};

}  // namespace test
