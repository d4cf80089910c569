#include "wnetwork/globalconfig.h"
#include "wnetwork/tcpsock.h"

namespace WNET_NETWORK {

using platform::SocketOption;

namespace {

// Whether a TCP socket has the option, and the call has room for its value.
uint32_t CheckCall(uint32_t dwOption, const uint32_t* pdwValue, uint32_t* pdwLength) {
    if (dwOption == WNET_OPT_RECV_BUFFER) WNET_LOG("not support recv bufsize.");
    if (dwOption != WNET_OPT_SEND_QUEUE_MAX && dwOption != WNET_OPT_IDLE_TIMEOUT &&
        dwOption != WNET_OPT_SNDBUF && dwOption != WNET_OPT_RCVBUF) {
        return WNET_ERR_NOT_SUPPORT;
    }
    if (!pdwLength) return WNET_ERR_FAIL;
    const bool bFits = std::exchange(*pdwLength, sizeof(uint32_t)) >= sizeof(uint32_t);
    return pdwValue && bFits ? WNET_OK : WNET_ERR_FAIL;
}

SocketOption ToSystemOption(uint32_t dwOption) {
    return dwOption == WNET_OPT_SNDBUF ? SocketOption::kSendBuffer : SocketOption::kReceiveBuffer;
}

}  // namespace

std::atomic<uint32_t>* CTcpSock::FindOwnOption(uint32_t dwOption) {
    if (dwOption == WNET_OPT_SEND_QUEUE_MAX) return &m_dwSendLimit;
    return dwOption == WNET_OPT_IDLE_TIMEOUT ? &m_dwIdleTimeoutMs : nullptr;
}

uint32_t CTcpSock::GetSockOpt(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength) {
    const uint32_t dwResult = CheckCall(dwOption, pdwValue, pdwLength);
    if (const auto* pOwn = FindOwnOption(dwOption)) {
        if (dwResult == WNET_OK) *pdwValue = *pOwn;
        return dwResult;
    }
    // Here it is the system that refuses a value without room.
    if (dwResult != WNET_OK) {
        return dwResult == WNET_ERR_FAIL && pdwLength ? WNET_ERR_SOCKET : dwResult;
    }
    const auto value = platform::GetSocketOption(GetSocket(), ToSystemOption(dwOption));
    if (!value) return WNET_ERR_SOCKET;
    *pdwValue = *value;
    return WNET_OK;
}

uint32_t CTcpSock::SetSockOpt(uint32_t dwOption, const uint32_t* pdwValue, uint32_t* pdwLength) {
    const uint32_t dwResult = CheckCall(dwOption, pdwValue, pdwLength);
    if (dwResult != WNET_OK) return dwResult;
    if (auto* pOwn = FindOwnOption(dwOption)) {
        *pOwn = *pdwValue;
    } else {
        platform::SetSocketOption(GetSocket(), ToSystemOption(dwOption), *pdwValue);
    }
    return WNET_OK;
}

}  // namespace WNET_NETWORK
