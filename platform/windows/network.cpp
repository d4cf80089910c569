#include "platform/network.h"

#include <span>

#include "platform/bsdsockets.h"
#include "platform/socket.h"
#include "platform/windows/iphelper.h"

namespace platform {
namespace {

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);
constexpr size_t kFirstQueryBytes = 4096;
constexpr size_t kMaxQueryBytes = 1024 * 1024;

// The answer to a socket control that takes no input, in as many records as it fills.
template <typename Record>
std::optional<std::vector<Record>> QuerySocket(DWORD dwControl) {
    const UniqueSocket sock(OpenSocket(SocketType::kUdp));
    if (!sock) return std::nullopt;
    for (size_t nBytes = kFirstQueryBytes; nBytes <= kMaxQueryBytes; nBytes *= 2) {
        std::vector<Record> records(nBytes / sizeof(Record));
        DWORD dwFilled = 0;
        if (WSAIoctl(sock.Get(), dwControl, nullptr, 0, records.data(),
                     records.size() * sizeof(Record), &dwFilled, nullptr, nullptr) == 0) {
            records.resize((dwFilled + sizeof(Record) - 1) / sizeof(Record));
            return records;
        }
        if (WSAGetLastError() != WSAEFAULT) break;
    }
    return std::nullopt;
}

// The first record heads a list that is linked within the vector. Empty on failure.
std::vector<IP_ADAPTER_INFO> QueryAdapters() {
    std::vector<IP_ADAPTER_INFO> records;
    const IpHelper helper;
    const auto GetAdapters = helper.AdaptersInfo();
    if (!GetAdapters) return records;
    ULONG dwBytes = 0;
    DWORD dwResult = ERROR_BUFFER_OVERFLOW;
    while (dwResult == ERROR_BUFFER_OVERFLOW) {
        records.resize(dwBytes / sizeof(IP_ADAPTER_INFO) + 1);
        dwBytes = records.size() * sizeof(IP_ADAPTER_INFO);
        dwResult = GetAdapters(records.data(), &dwBytes);
    }
    if (dwResult != ERROR_SUCCESS) records.clear();
    return records;
}

bool HoldsAddress(const IP_ADAPTER_INFO& adapter, uint32_t dwAddress) {
    for (const IP_ADDR_STRING* pEntry = &adapter.IpAddressList; pEntry; pEntry = pEntry->Next) {
        if (inet_addr(pEntry->IpAddress.String) == dwAddress) return true;
    }
    return false;
}

}  // namespace

bool StartSocketLibrary() {
    WSADATA data;
    return WSAStartup(kWinsockVersion, &data) == 0;
}

void StopSocketLibrary() {
    // The last stop closes what is left and may change the last error, which is the caller's.
    const DWORD dwError = GetLastError();
    WSACleanup();
    SetLastError(dwError);
}

std::optional<std::vector<NetInterface>> ListInterfaces() {
    const auto records = QuerySocket<INTERFACE_INFO>(SIO_GET_INTERFACE_LIST);
    if (!records) return std::nullopt;
    std::vector<NetInterface> interfaces;
    for (const INTERFACE_INFO& record : *records) {
        interfaces.push_back({
            .dwAddress = IPv4Of(&record.iiAddress),
            .bUp = (record.iiFlags & IFF_UP) != 0,
            .bBroadcast = (record.iiFlags & IFF_BROADCAST) != 0,
            .bMulticast = (record.iiFlags & IFF_MULTICAST) != 0,
            .bLoopback = (record.iiFlags & IFF_LOOPBACK) != 0,
        });
    }
    return interfaces;
}

std::optional<std::vector<uint32_t>> ListLocalAddresses() {
    const auto records = QuerySocket<SOCKET_ADDRESS_LIST>(SIO_ADDRESS_LIST_QUERY);
    // Wine refuses the query on a host that has only loopback.
    if (!records) return AddressesOfInterfacesUp();
    std::vector<uint32_t> addresses;
    if (records->empty()) return addresses;

    // The one list runs on through the records behind it.
    const SOCKET_ADDRESS_LIST& list = records->front();
    for (const SOCKET_ADDRESS& entry : std::span(&list.Address[0], list.iAddressCount)) {
        if (entry.lpSockaddr->sa_family == AF_INET) addresses.push_back(IPv4Of(entry.lpSockaddr));
    }
    return addresses;
}

AdapterType AdapterTypeOf(uint32_t dwAddress) {
    const std::vector<IP_ADAPTER_INFO> records = QueryAdapters();
    // An adapter without an address is listed with 0.0.0.0.
    if (records.empty() || dwAddress == INADDR_ANY) return AdapterType::kNotFound;
    for (const IP_ADAPTER_INFO* pAdapter = records.data(); pAdapter; pAdapter = pAdapter->Next) {
        if (!HoldsAddress(*pAdapter, dwAddress)) continue;
        return pAdapter->Type == MIB_IF_TYPE_ETHERNET ? AdapterType::kEthernet
                                                      : AdapterType::kOther;
    }
    return AdapterType::kNotFound;
}

}  // namespace platform
