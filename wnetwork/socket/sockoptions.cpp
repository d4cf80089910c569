#include "wnetwork/socket/sockoptions.h"

#include <optional>
#include <utility>

#include "kestrum/network.h"

namespace WNET_NETWORK {
namespace {

using platform::SocketOption;

std::optional<SocketOption> ToBufferOption(uint32_t dwOption) {
    if (dwOption == WNET_OPT_SNDBUF) return SocketOption::kSendBuffer;
    if (dwOption == WNET_OPT_RCVBUF) return SocketOption::kReceiveBuffer;
    return std::nullopt;
}

}  // namespace

bool CheckWordOption(const uint32_t* pdwValue, uint32_t* pdwLength) {
    if (!pdwLength) return false;
    const uint32_t dwGiven = std::exchange(*pdwLength, sizeof(*pdwValue));
    return pdwValue && dwGiven >= sizeof(*pdwValue);
}

uint32_t GetWordOption(uint32_t dwCurrent, uint32_t* pdwValue, uint32_t* pdwLength) {
    if (!CheckWordOption(pdwValue, pdwLength)) return WNET_ERR_FAIL;
    *pdwValue = dwCurrent;
    return WNET_OK;
}

uint32_t GetSystemOption(platform::Socket sock, SocketOption option, uint32_t* pdwValue,
                         uint32_t* pdwLength) {
    if (!pdwLength) return WNET_ERR_FAIL;
    const std::optional<uint32_t> value = platform::GetSocketOption(sock, option);
    if (!value || GetWordOption(*value, pdwValue, pdwLength) != WNET_OK) return WNET_ERR_SOCKET;
    return WNET_OK;
}

uint32_t GetBufferOption(platform::Socket sock, uint32_t dwOption, uint32_t* pdwValue,
                         uint32_t* pdwLength) {
    const std::optional<SocketOption> option = ToBufferOption(dwOption);
    return option ? GetSystemOption(sock, *option, pdwValue, pdwLength) : WNET_ERR_NOT_SUPPORT;
}

uint32_t SetBufferOption(platform::Socket sock, uint32_t dwOption, const uint32_t* pdwValue,
                         uint32_t* pdwLength) {
    const std::optional<SocketOption> option = ToBufferOption(dwOption);
    if (!option) return WNET_ERR_NOT_SUPPORT;
    if (!CheckWordOption(pdwValue, pdwLength)) return WNET_ERR_FAIL;
    // Only a wish: the system has limits of its own.
    platform::SetSocketOption(sock, *option, *pdwValue);
    return WNET_OK;
}

}  // namespace WNET_NETWORK
