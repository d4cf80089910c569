#include "platform/testing.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/handles.h"
#include "platform/linux/testterminal.h"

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

std::string CaptureErrorTerminal(const std::function<void()>& write) {
    const int nScreen = posix_openpt(O_RDWR | O_NOCTTY);
    unlockpt(nScreen);
    const int nTerminal = open(ptsname(nScreen), O_RDWR | O_NOCTTY);
    termios mode = {};
    tcgetattr(nTerminal, &mode);
    cfmakeraw(&mode);
    tcsetattr(nTerminal, TCSANOW, &mode);

    const int nSaved = dup(STDERR_FILENO);
    dup2(nTerminal, STDERR_FILENO);
    write();
    dup2(nSaved, STDERR_FILENO);
    close(nSaved);
    close(nTerminal);

    std::string shown;
    for (char ch = 0; read(nScreen, &ch, 1) == 1;) {
        shown += ch;
    }
    close(nScreen);
    return shown;
}

}  // namespace platform::testing
