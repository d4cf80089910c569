#include "platform/testing.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/handles.h"

namespace platform::testing {
namespace {

size_t CountEntries(const char* pszFolder) {
    return std::distance(std::filesystem::directory_iterator(pszFolder), {});
}

}  // namespace

void RestartThrough(const char* pszLauncher, int argc, char** argv) {
    std::string launcher = pszLauncher;
    std::string program = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<char*> arguments = {launcher.data(), program.data()};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    execv(pszLauncher, arguments.data());
}

size_t CountThreads() {
    return CountEntries("/proc/self/task");
}

size_t CountHandles() {
    return CountEntries("/proc/self/fd") + CountOpenHandles();
}

}  // namespace platform::testing
