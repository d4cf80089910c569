#include "wnetwork/globalconfig.h"
#include "wnetwork/socket/sockoptions.h"
#include "wnetwork/tcp/tcpsock.h"

namespace WNET_NETWORK {

std::atomic<uint32_t>* CTcpSock::FindOwnOption(uint32_t dwOption) {
    if (dwOption == WNET_OPT_RECV_BUFFER) WNET_LOG(kNoRecvBufferOptionText);
    if (dwOption == WNET_OPT_SEND_QUEUE_MAX) return &m_dwSendLimit;
    return dwOption == WNET_OPT_IDLE_TIMEOUT ? &m_dwIdleTimeoutMs : nullptr;
}

uint32_t CTcpSock::GetSockOpt(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength) {
    const auto* pOwn = FindOwnOption(dwOption);
    return pOwn ? GetWordOption(*pOwn, pdwValue, pdwLength)
                : GetBufferOption(GetSocket(), dwOption, pdwValue, pdwLength);
}

uint32_t CTcpSock::SetSockOpt(uint32_t dwOption, const uint32_t* pdwValue, uint32_t* pdwLength) {
    auto* pOwn = FindOwnOption(dwOption);
    if (!pOwn) return SetBufferOption(GetSocket(), dwOption, pdwValue, pdwLength);
    if (!CheckWordOption(pdwValue, pdwLength)) return WNET_ERR_FAIL;
    *pOwn = *pdwValue;
    return WNET_OK;
}

}  // namespace WNET_NETWORK
