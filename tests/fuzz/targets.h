// Everything that reads outside input, for libFuzzer and for the replay of the corpus.
#pragma once

#include <string>
#include <string_view>

#include "tests/fuzz/input.h"

namespace fuzz {

// Each takes any bytes, and does the same whenever it is given the same.
void AddrLinkText(Input input);
void ConnectResponses(Input input);
void Decrypt(Input input);
void DnsDatagram(Input input);
void HttpReply(Input input);
void IcmpReply(Input input);
void JsonFile(Input input);
void MonitorFrames(Input input);
void NtlmChallenge(Input input);
void ReliableSession(Input input);
void SocksReply(Input input);
void TcpSessions(Input input);
void UdpSessions(Input input);
void XmlFile(Input input);

struct Target {
    std::string_view name;  // also of its file in corpus/
    void (*run)(Input input);
};

// The slowest first, so that a run of all of them ends evenly.
inline constexpr Target kTargets[] = {
    {"reliable", ReliableSession},
    {"tcp", TcpSessions},
    {"udp", UdpSessions},
    {"xml", XmlFile},
    {"ntlm", NtlmChallenge},
    {"http", HttpReply},
    {"json", JsonFile},
    {"monitor", MonitorFrames},
    {"decrypt", Decrypt},
    {"dns", DnsDatagram},
    {"addrlink", AddrLinkText},
    {"response", ConnectResponses},
    {"socks", SocksReply},
    {"icmp", IcmpReply},
};

struct Seed {
    std::string title;
    Bytes bytes;
};

// In a corpus file, a line that begins with "#" is the title of the next input. The lines below it
// hold its bytes: pairs of hexadecimal digits, and 'text between single quotes'.
std::vector<Seed> ReadCorpus(const Target& target);

}  // namespace fuzz
