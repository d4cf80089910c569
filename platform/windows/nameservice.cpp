/*
 * Finds the name servers and the hosts file that Windows is configured with. ListNameServers asks
 * IP Helper, while RegistryNameServers and HostsFilePath read the Tcpip key in the registry. The
 * registry readers share OpenKey and ReadText, which turn a failure into a null key or an empty
 * string, so lookups can be chained and the first non-empty text wins.
 */
#include "platform/nameservice.h"

#include <array>
#include <cstring>
#include <memory>
#include <type_traits>

#include "platform/bsdsockets.h"
#include "platform/windows/iphelper.h"

namespace platform {
namespace {

constexpr char kTcpipKey[] = R"(System\CurrentControlSet\Services\Tcpip\Parameters)";
// In order of preference: a server set by hand comes before one from DHCP.
constexpr std::array kServerValues = {"NameServer", "DhcpNameServer"};

struct KeyCloser {
    void operator()(HKEY hKey) const { RegCloseKey(hKey); }
};

using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

UniqueKey OpenKey(HKEY hParent, const char* pszName) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(hParent, pszName, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return nullptr;
    return UniqueKey(hKey);
}

// Empty when the key or the value is missing.
std::string ReadText(const UniqueKey& key, const char* pszName) {
    DWORD dwSize = 0;
    const auto query = [&](char* pBuffer) {
        return RegQueryValueExA(key.get(), pszName, nullptr, nullptr,
                                reinterpret_cast<BYTE*>(pBuffer), &dwSize) == ERROR_SUCCESS;
    };
    // The first query only fetches the size, which the second then passes as the buffer's
    // capacity. The key is tested before either runs.
    if (!key || !query(nullptr)) return {};
    std::string text(dwSize, '\0');
    if (!query(text.data())) return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Passes over subkeys that lack the value, so the answer may come from a later one than the first.
std::string ReadFromFirstSubkey(const UniqueKey& key, const char* pszName) {
    char szSubkey[MAX_PATH];
    for (DWORD i = 0; key && RegEnumKeyA(key.get(), i, szSubkey, MAX_PATH) == ERROR_SUCCESS; ++i) {
        std::string text = ReadText(OpenKey(key.get(), szSubkey), pszName);
        if (!text.empty()) return text;
    }
    return {};
}

}  // namespace

std::vector<std::string> ListNameServers() {
    std::vector<std::string> servers;
    const IpHelper helper;
    const auto GetParams = helper.NetworkParams();
    if (!GetParams) return servers;
    // The list is linked on into the records behind the first.
    std::vector<FIXED_INFO> records(1);
    ULONG dwBytes = sizeof(FIXED_INFO);
    DWORD dwResult = GetParams(records.data(), &dwBytes);
    if (dwResult == ERROR_BUFFER_OVERFLOW) {
        // The division rounds down, so one more record makes sure that dwBytes fits: two and a
        // half records' worth gives three.
        records.resize(dwBytes / sizeof(FIXED_INFO) + 1);
        dwResult = GetParams(records.data(), &dwBytes);
    }
    if (dwResult != ERROR_SUCCESS) return servers;
    for (const IP_ADDR_STRING* pEntry = &records[0].DnsServerList; pEntry; pEntry = pEntry->Next) {
        // With no server configured, the head of the list is an empty string.
        if (*pEntry->IpAddress.String) servers.emplace_back(pEntry->IpAddress.String);
    }
    return servers;
}

std::string RegistryNameServers() {
    const UniqueKey tcpip = OpenKey(HKEY_LOCAL_MACHINE, kTcpipKey);
    if (!tcpip) return {};
    for (const char* pszName : kServerValues) {
        if (std::string text = ReadText(tcpip, pszName); !text.empty()) return text;
    }
    const UniqueKey interfaces = OpenKey(tcpip.get(), "Interfaces");
    // Tries one value name on all interfaces before the next, so a manual server on a later
    // interface beats a DHCP one on an earlier.
    for (const char* pszName : kServerValues) {
        if (std::string text = ReadFromFirstSubkey(interfaces, pszName); !text.empty()) return text;
    }
    return {};
}

std::string HostsFilePath() {
    const std::string folder = ReadText(OpenKey(HKEY_LOCAL_MACHINE, kTcpipKey), "DatabasePath");
    char szFolder[MAX_PATH];
    // Expands variables such as %SystemRoot% in the stored path. A result above MAX_PATH is the
    // size needed, and means that the text did not fit.
    const DWORD dwSize = ExpandEnvironmentStringsA(folder.c_str(), szFolder, MAX_PATH);
    // A bare "\hosts" would be a file that any user may be able to plant.
    if (folder.empty() || dwSize == 0 || dwSize > MAX_PATH) return {};
    return std::string(szFolder) + "\\hosts";
}

}  // namespace platform
