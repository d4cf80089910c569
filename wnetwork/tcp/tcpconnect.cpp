#include "wnetwork/tcp/tcpconnect.h"

#include "baselib/netutil.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/proxy/proxyapi.h"

namespace WNET_NETWORK {

using platform::Endpoint;
using platform::Readiness;
using VIDIZAVO::IPToString;

namespace {

bool AwaitConnect(platform::Socket sock, uint32_t dwSock, Endpoint remote, uint32_t dwTimeoutMs) {
    const Readiness readiness = platform::WaitConnected(sock, dwTimeoutMs);
    platform::SetNonBlocking(sock, false);
    const bool bUp = readiness == Readiness::kReady;
    WNET_LOG("connect %s,sock = %d,remote ip = %s,remote port = %d,result = %d.\n",
             bUp ? "sucess" : "failed", dwSock, IPToString(remote.dwIP).c_str(), remote.wPort,
             readiness == Readiness::kTimedOut ? 0 : 1);
    return bUp;
}

TcpConnection ConnectDirect(uint32_t dwSock, Endpoint remote, uint32_t dwTimeoutMs) {
    const auto fail = [&](const char* pszStep) {
        const int nError = platform::LastSocketError();
        WNET_LOG("%s failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", pszStep,
                 dwSock, IPToString(remote.dwIP).c_str(), remote.wPort, nError);
        return TcpConnection();
    };

    platform::UniqueSocket sock(platform::OpenSocket(platform::SocketType::kTcp));
    if (!sock) return fail("create socket");
    if (dwTimeoutMs != WNET_NO_TIMEOUT) platform::SetNonBlocking(sock.Get(), true);

    bool bUp = platform::Connect(sock.Get(), remote);
    if (!bUp && platform::LastSocketError() != WSAEWOULDBLOCK) return fail("connect");
    platform::SetSocketOption(sock.Get(), platform::SocketOption::kNoDelay, 1);

    if (dwTimeoutMs != 0 && dwTimeoutMs != WNET_NO_TIMEOUT) {
        bUp = AwaitConnect(sock.Get(), dwSock, remote, dwTimeoutMs);
        if (!bUp) return {};
    }
    return {std::move(sock), bUp};
}

// The socket keeps no copy of the record that it was made through: nothing reads it afterwards,
// and it holds the proxy's password, which is better kept in one place.
TcpConnection ConnectViaProxy(Endpoint remote, const WNET_PROXY_INFO& proxy) {
    platform::UniqueSocket sock = CreateProxyChannel(proxy, IPToString(remote.dwIP), remote.wPort);
    if (!sock) return {};
    platform::SetSocketOption(sock.Get(), platform::SocketOption::kNoDelay, 1);
    return {std::move(sock), true};
}

}  // namespace

TcpConnection ConnectTcp(uint32_t dwSock, Endpoint remote, uint32_t dwTimeoutMs) {
    const WNET_PROXY_INFO proxy = CGlobalConfig::GetProxy();
    if (proxy.type != WNET_PROXY_NONE) return ConnectViaProxy(remote, proxy);
    return ConnectDirect(dwSock, remote, dwTimeoutMs);
}

}  // namespace WNET_NETWORK
