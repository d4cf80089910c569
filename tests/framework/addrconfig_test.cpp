#include "framework/addrconfig.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/netutil.h"

namespace {

using Interfaces = std::optional<std::vector<platform::NetInterface>>;
using VIDIZAVO::MakeIP;

std::string Read(IAddrConfig& config, uint32_t dwSize = 1024,
                 HRESULT (IAddrConfig::*read)(char*, uint32_t) = &IAddrConfig::GetAddrList) {
    std::string buffer(dwSize + 1, '#');
    EXPECT_EQ((config.*read)(buffer.data(), dwSize), S_OK);
    EXPECT_EQ(buffer.back(), '#');
    return buffer.substr(0, buffer.find('\0'));
}

TEST(AddrConfig, ListsReachableInterfacesThenConfiguredEntriesAsFarAsTheyFit) {
    CAddrConfig config(nullptr, []() -> Interfaces {
        return {{{MakeIP(10, 0, 0, 1), true, true, true, false},
                 {MakeIP(127, 0, 0, 1), true, true, true, true},
                 {MakeIP(2, 0, 0, 1), false, true, true, false},
                 {MakeIP(2, 0, 0, 2), true, false, true, false},
                 {MakeIP(2, 0, 0, 3), true, true, false, false},
                 {MakeIP(1, 2, 3, 4), true, true, true, false}}};
    });
    EXPECT_EQ(config.ModifyAddr("host.example", 80, ADDR_OP_ADD), S_OK);
    EXPECT_EQ(Read(config, 1024, &IAddrConfig::GetIPList), "10.0.0.1;1.2.3.4;host.example;");
    EXPECT_EQ(config.ModifyAddr(std::string(270, '.').c_str(), 80, ADDR_OP_ADD), S_OK);
    EXPECT_EQ(Read(config), "10.0.0.1;1.2.3.4;host.example:80;");
    EXPECT_EQ(Read(config, 10), "10.0.0.1;");
    EXPECT_EQ(Read(config, 9), "1.2.3.4;");
    EXPECT_EQ(Read(config, 8), "");
    EXPECT_EQ(Read(config, 0), "#");
    EXPECT_EQ(config.GetAddrList(nullptr, 1), E_POINTER);

    CAddrConfig real(nullptr);
    EXPECT_TRUE(real.Init());
    EXPECT_EQ(Read(real).find("127.0.0.1"), std::string::npos);
}

TEST(AddrConfig, EditsTheConfiguredList) {
    CAddrConfig config(nullptr, [] { return Interfaces(); });
    EXPECT_FALSE(config.Init());

    EXPECT_EQ(config.SetIPList("a.b;bad;;c.d;a.b", ADDR_OP_ADD), S_OK);
    EXPECT_EQ(config.ModifyAddr("a.b", 5, ADDR_OP_ADD), S_OK);
    EXPECT_EQ(config.SetIPList("a.b", ADDR_OP_ADD), S_OK);
    EXPECT_EQ(config.ModifyAddr("x.y", 0, ADDR_OP_REMOVE), S_OK);
    EXPECT_EQ(config.SetIPList("bad;", ADDR_OP_REPLACE), E_INVALIDARG);
    EXPECT_EQ(config.SetIPList("e.f", 4), E_INVALIDARG);
    EXPECT_EQ(config.SetIPList(nullptr, ADDR_OP_ADD), E_POINTER);
    EXPECT_EQ(config.ModifyAddr("", 1, ADDR_OP_REPLACE), E_INVALIDARG);
    EXPECT_EQ(config.ModifyAddr("e.f", 1, 0), E_INVALIDARG);
    EXPECT_EQ(config.ModifyAddr(nullptr, 1, ADDR_OP_ADD), E_POINTER);
    EXPECT_EQ(Read(config), "a.b:5;c.d;");

    EXPECT_EQ(config.SetIPList("a.b;e.f;a.b", ADDR_OP_REPLACE), S_OK);
    EXPECT_EQ(config.SetIPList("a.b", ADDR_OP_REMOVE), S_OK);
    EXPECT_EQ(Read(config), "e.f;a.b;");
    EXPECT_EQ(config.ModifyAddr("g.h", 6, ADDR_OP_REPLACE), S_OK);
    EXPECT_EQ(Read(config), "g.h:6;");
}

}  // namespace
