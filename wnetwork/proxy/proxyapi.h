// Opens a path through a proxy. Each call blocks its thread for the whole exchange and shares
// nothing with any other. It gives a blocking socket on which no byte of the tunnel has been read,
// or none, with every connection closed.
#pragma once

#include <cstdint>
#include <string_view>

#include "kestrum/network.h"
#include "platform/socketio.h"

namespace WNET_NETWORK {

// With the connector for the record's type; none for any other type. A text of the record that
// has no terminator ends with its field.
platform::UniqueSocket CreateProxyChannel(const WNET_PROXY_INFO& proxy,
                                          std::string_view destination, uint16_t wPort);

// By CONNECT, or by GET where that is refused; without authentication, with NTLM or with Basic.
// The destination may be a name.
platform::UniqueSocket HttpCreateProxyChannel(const WNET_PROXY_INFO& proxy,
                                              std::string_view destination, uint16_t wPort);

// The destination is a dotted address.
platform::UniqueSocket Socks4CreateChannel(const WNET_PROXY_INFO& proxy,
                                           std::string_view destination, uint16_t wPort);
platform::UniqueSocket Socks5CreateChannel(const WNET_PROXY_INFO& proxy,
                                           std::string_view destination, uint16_t wPort);

// Asks for a relay for the UDP socket on that port. It lasts as long as the returned connection.
platform::UniqueSocket Socks5UdpAssociate(uint16_t wBindPort, const WNET_PROXY_INFO& proxy,
                                          platform::Endpoint& relay);

}  // namespace WNET_NETWORK
