#include "options.h"

#include <algorithm>
#include <charconv>
#include <regex>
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
void CopyField(std::span<char> field, const std::string& name, const std::string& text) {
    Require(text.size() < field.size(), name + " is too long");
    text.copy(field.data(), text.size());
}

WNET_PROXY_INFO ParseProxy(const std::string& url) {
    enum Group { kScheme = 1, kUser, kPassword, kHost, kPort };
    const std::regex form(R"((http|socks4|socks5)://(?:([^:]{1,255}):(.{0,255})@)?)"
                          R"((\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}):(\d{1,9}))");
    std::smatch match;
    Require(std::regex_match(url, match, form),
            "--proxy takes http|socks4|socks5://[USER:PASSWORD@]IP:PORT");

    WNET_PROXY_INFO proxy;
    proxy.type = match[kScheme] == "http"     ? WNET_PROXY_HTTP
                 : match[kScheme] == "socks4" ? WNET_PROXY_SOCKS4
                                              : WNET_PROXY_SOCKS5;
    CopyField(proxy.szUser, "the proxy's user name", match[kUser]);
    CopyField(proxy.szPassword, "the proxy's password", match[kPassword]);
    CopyField(proxy.szHost, "the proxy's address", match[kHost]);
    proxy.wPort = ParseNumber("the proxy's port", match[kPort].str(), 1, UINT16_MAX);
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
