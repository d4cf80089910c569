// What the system knows about this host's place in the network. Addresses are IPv4, in network
// order. Any thread may call, and each call starts the socket library if it needs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace platform {

// Starts the socket library. The system counts the starts, and the library stays usable until each
// successful one has been given back with StopSocketLibrary. An open socket holds a start of its
// own.
PLATFORM_API bool StartSocketLibrary();
PLATFORM_API void StopSocketLibrary();

// Holds the socket library started for as long as it lives.
class SocketLibraryUse {
public:
    SocketLibraryUse() : m_bStarted(StartSocketLibrary()) {}
    ~SocketLibraryUse() {
        if (m_bStarted) StopSocketLibrary();
    }
    SocketLibraryUse(const SocketLibraryUse&) = delete;
    SocketLibraryUse& operator=(const SocketLibraryUse&) = delete;

    bool IsStarted() const { return m_bStarted; }

private:
    const bool m_bStarted;
};

struct NetInterface {
    uint32_t dwAddress = 0;
    bool bUp = false;
    bool bBroadcast = false;
    bool bMulticast = false;
    bool bLoopback = false;
};

// One record for each address of each interface, in the system's order. Nothing when the system
// cannot be asked.
PLATFORM_API std::optional<std::vector<NetInterface>> ListInterfaces();

// The addresses of the interfaces that are up, in the system's order. Windows may leave out
// loopback. Nothing when the system cannot be asked.
PLATFORM_API std::optional<std::vector<uint32_t>> ListLocalAddresses();

enum class AdapterType { kNotFound = 0, kEthernet = 1, kOther = 2 };

// The kind of adapter that holds the address. Windows has no adapter for loopback.
PLATFORM_API AdapterType AdapterTypeOf(uint32_t dwAddress);

PLATFORM_API std::optional<std::string> HostName();

// The first address that the system's resolver gives for the name. Blocks for as long as the
// name servers take.
PLATFORM_API std::optional<uint32_t> ResolveHost(const char* pszName);

}  // namespace platform
