#include "platform/testing.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform::testing {

void RestartThrough(const char* pszLauncher, int argc, char** argv) {
    std::string launcher = pszLauncher;
    std::string program = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<char*> arguments = {launcher.data(), program.data()};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    execv(pszLauncher, arguments.data());
}

}  // namespace platform::testing
