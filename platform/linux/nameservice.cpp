#include "platform/nameservice.h"

#include <fstream>
#include <sstream>

namespace platform {

std::vector<std::string> ListNameServers() {
    std::ostringstream text;
    text << std::ifstream("/etc/resolv.conf").rdbuf();
    return ParseResolvConf(text.view());
}

std::string RegistryNameServers() {
    return {};
}

std::string HostsFilePath() {
    return "/etc/hosts";
}

}  // namespace platform
