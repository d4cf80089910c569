// The command line of kestrum-echo.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kestrum/kestrum.h"

inline constexpr char kUsage[] = R"(Usage:
  kestrum-echo serve --port P [--security 0..3]
  kestrum-echo send LINK [--type 0..2] [--count N] [--size BYTES] [--proxy URL]
  kestrum-echo --help

serve sends every message back, over TCP and UDP, until SIGINT or SIGTERM.
  --security  0 none (the default), 1 XOR, 2 AES, 3 SM4

send sends numbered messages and exits with 0 when all of them came back intact.
  LINK        entries such as TCP:127.0.0.1:7000, with TCP, UDP or KCP, separated by ";"
  --type      0 reliable, over TCP (the default); 1 unsequenced, over any of the three;
              2 unsequenced, over KCP or TCP
  --count     the number of messages (1000)
  --size      the bytes in each (64)
  --proxy     http|socks4|socks5://[USER:PASSWORD@]IP:PORT

The logs are in the folder "log" beside the program.
)";

struct Options {
    enum class Command { kHelp, kServe, kSend };
    Command command = Command::kHelp;

    uint16_t wPort = 0;
    uint32_t dwSecurityType = SESSION_SECURITY_NONE;

    std::string link;
    uint32_t dwSessionType = SESSION_TYPE_RELIABLE;
    uint32_t dwCount = 1000;
    uint32_t dwSize = 64;
    WNET_PROXY_INFO proxy;
};

// Throws std::invalid_argument. Its text repeats no value, since any might be a misplaced password.
Options ParseOptions(std::span<char*> arguments);
