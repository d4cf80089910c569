#include "platform/nameservice.h"

#include <algorithm>
#include <memory>

#include "platform/detachedthread.h"
#include "platform/network.h"

namespace platform {
namespace {

struct Lookup {
    std::string name;
    std::optional<uint32_t> address;  // The thread's until it has ended.
};

using LookupPtr = std::shared_ptr<Lookup>;

DWORD WINAPI RunLookup(void* pShare) {
    const std::unique_ptr<LookupPtr> share(static_cast<LookupPtr*>(pShare));
    Lookup& lookup = **share;
    lookup.address = ResolveHost(lookup.name.c_str());
    return 0;
}

// Removes the text up to the first of the separators, and that one.
std::string_view TakeUntil(std::string_view& text, std::string_view separators) {
    const std::string_view piece = text.substr(0, text.find_first_of(separators));
    text.remove_prefix(std::min(piece.size() + 1, text.size()));
    return piece;
}

}  // namespace

std::vector<std::string> ParseResolvConf(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    std::vector<std::string> servers;
    while (!text.empty()) {
        std::string_view line = TakeUntil(text, "\n");
        if (TakeUntil(line, kBlanks) != "nameserver") continue;
        line.remove_prefix(std::min(line.find_first_not_of(kBlanks), line.size()));
        const std::string_view server = TakeUntil(line, " \t\r#;");
        if (!server.empty()) servers.emplace_back(server);
    }
    return servers;
}

std::optional<uint32_t> ResolveHostUnless(std::string_view name,
                                          std::span<const HANDLE> cancelEvents) {
    const auto lookup = std::make_shared<Lookup>();
    lookup->name = name;
    std::vector<HANDLE> handles(cancelEvents.size() + 1);
    std::ranges::copy(cancelEvents, handles.begin() + 1);

    auto* pShare = new LookupPtr(lookup);
    handles.front() = StartDetachedThread(RunLookup, pShare);
    if (!handles.front()) {
        delete pShare;
        return std::nullopt;
    }
    const DWORD dwResult =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    CloseHandle(handles.front());
    return dwResult == WAIT_OBJECT_0 ? lookup->address : std::nullopt;
}

}  // namespace platform
