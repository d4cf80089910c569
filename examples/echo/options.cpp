#include "options.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace {

using Command = Options::Command;

void Require(bool bHolds, const std::string& complaint) {
    if (!bHolds) throw std::invalid_argument(complaint);
}

uint32_t ParseNumber(const std::string& name, std::string_view text, uint32_t dwLeast,
                     uint32_t dwMost) {
    uint32_t dwValue = 0;
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, dwValue);
    Require(
        error == std::errc() && pStop == pEnd && dwValue >= dwLeast && dwValue <= dwMost,
        name + " takes a number from " + std::to_string(dwLeast) + " to " + std::to_string(dwMost));
    return dwValue;
}

// The field is zero-filled.
void CopyField(std::span<char> field, const std::string& name, std::string_view text) {
    Require(text.size() < field.size(), name + " is too long");
    text.copy(field.data(), text.size());
}

constexpr char kProxyForm[] = "--proxy takes http|socks4|socks5://[USER:PASSWORD@]IP:PORT";

// Takes what stands before that position, and drops the separator there.
std::string_view TakeUpTo(std::string_view& text, size_t nPosition, size_t nSeparatorSize = 1) {
    Require(nPosition != 0 && nPosition != std::string_view::npos, kProxyForm);
    const std::string_view taken = text.substr(0, nPosition);
    text.remove_prefix(nPosition + nSeparatorSize);
    return taken;
}

WNET_PROXY_INFO ParseProxy(std::string_view url) {
    constexpr std::string_view kAfterScheme = "://";
    const std::string_view scheme = TakeUpTo(url, url.find(kAfterScheme), kAfterScheme.size());
    WNET_PROXY_INFO proxy;
    if (scheme == "http") proxy.type = WNET_PROXY_HTTP;
    if (scheme == "socks4") proxy.type = WNET_PROXY_SOCKS4;
    if (scheme == "socks5") proxy.type = WNET_PROXY_SOCKS5;
    Require(proxy.type != WNET_PROXY_NONE, kProxyForm);

    // The last one, since the password may hold others.
    if (const size_t nAt = url.rfind('@'); nAt != std::string_view::npos) {
        std::string_view login = TakeUpTo(url, nAt);
        CopyField(proxy.szUser, "the proxy's user name", TakeUpTo(login, login.find(':')));
        CopyField(proxy.szPassword, "the proxy's password", login);
    }
    const std::string_view address = TakeUpTo(url, url.find(':'));
    Require(address.find_first_not_of("0123456789.") == std::string_view::npos &&
                std::ranges::count(address, '.') == 3,
            kProxyForm);
    CopyField(proxy.szHost, "the proxy's address", address);
    proxy.wPort = ParseNumber("the proxy's port", url, 1, UINT16_MAX);
    return proxy;
}

void SetOption(Options& options, const std::string& name, const std::string& value) {
    const bool bServe = options.command == Command::kServe;
    if (bServe && name == "--port") {
        options.wPort = ParseNumber(name, value, 1, UINT16_MAX);
    } else if (bServe && name == "--security") {
        options.dwSecurityType = ParseNumber(name, value, 0, SESSION_SECURITY_SM4_ECB);
    } else if (!bServe && name == "--type") {
        options.dwSessionType = ParseNumber(name, value, 0, SESSION_TYPE_UNSEQUENCED_KCP);
    } else if (!bServe && name == "--count") {
        options.dwCount = ParseNumber(name, value, 1, UINT32_MAX);
    } else if (!bServe && name == "--size") {
        options.dwSize = ParseNumber(name, value, 1, UINT16_MAX);
    } else if (!bServe && name == "--proxy") {
        options.proxy = ParseProxy(value);
    } else {
        const size_t nEquals = name.find('=');
        throw std::invalid_argument("unknown option " + name.substr(0, nEquals) +
                                    (nEquals == std::string::npos ? "" : "=..."));
    }
}

}  // namespace

Options ParseOptions(std::span<char*> arguments) {
    Options options;
    const auto IsHelp = [](std::string_view text) { return text == "--help" || text == "-h"; };
    if (std::ranges::any_of(arguments, IsHelp)) return options;

    const std::string_view command = arguments.empty() ? "" : arguments.front();
    Require(command == "serve" || command == "send", "the command is serve or send");
    options.command = command == "serve" ? Command::kServe : Command::kSend;

    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string argument = arguments[i];
        if (argument.starts_with("--")) {
            SetOption(options, argument, ++i < arguments.size() ? arguments[i] : "");
        } else {
            Require(options.command == Command::kSend && options.link.empty(),
                    "argument " + std::to_string(i + 1) + " is unexpected");
            options.link = argument;
        }
    }

    if (options.command == Command::kServe) {
        Require(options.wPort != 0, "serve needs --port");
    } else {
        // The link is printed and logged, so a proxy's URL must not pass for one.
        Require(std::ranges::count(options.link, ':') >= 2 &&
                    options.link.find_first_of("/@") == std::string::npos,
                "send needs a LINK such as TCP:127.0.0.1:7000");
    }
    return options;
}
