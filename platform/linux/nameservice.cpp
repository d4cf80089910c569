#include "platform/nameservice.h"

#include "platform/linux/systemfile.h"

namespace platform {

std::vector<std::string> ListNameServers() {
    return ParseResolvConf(ReadSystemFile("/etc/resolv.conf"));
}

std::string RegistryNameServers() {
    return {};
}

std::string HostsFilePath() {
    return "/etc/hosts";
}

}  // namespace platform
