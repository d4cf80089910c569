/*
 * Gives tests a view of the process and ways to put it under strain. The counts and the usage
 * figures come mostly from /proc. DescriptorShortage and RawSocketBan take something away when
 * constructed and give it back when destroyed, so they should be held as locals around the code
 * under test.
 */
#include "platform/testing.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/handles.h"
#include "platform/linux/testterminal.h"

namespace platform::testing {
namespace {

using std::filesystem::file_type;

size_t CountEntries(const char* pszFolder) {
    return std::distance(std::filesystem::directory_iterator(pszFolder), {});
}

// A descriptor may be closed between the listing and the look at its type; it is then left out.
// The listing itself holds a descriptor open on the folder, which is counted if pfnCounts accepts
// folders.
size_t CountDescriptors(bool (*pfnCounts)(file_type)) {
    size_t nCount = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code closedMeanwhile;
        const file_type type = entry.status(closedMeanwhile).type();
        if (!closedMeanwhile && pfnCounts(type)) ++nCount;
    }
    return nCount;
}

// Gives the limit that held before.
rlim_t ExchangeDescriptorLimit(rlim_t nLimit) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Only the soft limit changes. The hard limit stays, so the old value can be restored without
    // privileges.
    const rlim_t nBefore = std::exchange(limit.rlim_cur, nLimit);
    setrlimit(RLIMIT_NOFILE, &limit);
    return nBefore;
}

// The right stays among the permitted ones, so that it can be taken up again.
void AllowRawSockets(bool bAllow) {
    // Process 0 stands for the calling thread. Capabilities belong to threads, so those already
    // running keep theirs.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> sets{};
    syscall(SYS_capget, &header, sets.data());
    __user_cap_data_struct& set = sets[CAP_TO_INDEX(CAP_NET_RAW)];
    set.effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    // Limited to what is permitted, since the kernel would refuse the whole set otherwise.
    if (bAllow) set.effective |= set.permitted & CAP_TO_MASK(CAP_NET_RAW);
    syscall(SYS_capset, &header, sets.data());
}

}  // namespace

// Returns only if execv fails. Called as "prog a b", the process becomes the launcher with the
// program's full path, a and b as its arguments; argv[0] is replaced by that path.
void RestartThrough(const char* pszLauncher, int argc, char** argv) {
    std::string launcher = pszLauncher;
    std::string program = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<char*> arguments = {launcher.data(), program.data()};
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    arguments.push_back(nullptr);
    execv(pszLauncher, arguments.data());
}

bool ReportsCloseAheadOfData() {
    return true;
}

size_t CountThreads() {
    return CountEntries("/proc/self/task");
}

// The library has no pipes, but the undefined-behaviour sanitizer opens one for a moment whenever a
// thread meets a new class.
size_t CountHandles() {
    return CountOpenHandles() +
           CountDescriptors([](file_type type) { return type != file_type::fifo; });
}

size_t CountSockets() {
    return CountDescriptors([](file_type type) { return type == file_type::socket; });
}

std::chrono::microseconds ProcessCpuTime() {
    // A tick of std::clock is thus a microsecond and needs no conversion.
    static_assert(CLOCKS_PER_SEC == std::micro::den);
    return std::chrono::microseconds(std::clock());
}

ProcessUsage UsageOf(uint32_t dwProcessId) {
    const std::string folder = "/proc/" + std::to_string(dwProcessId);
    size_t nMappedPages = 0;
    size_t nResidentPages = 0;
    // The file starts with the total and the resident size, both in pages. For a process that is
    // gone they stay 0, but CountEntries throws.
    std::ifstream(folder + "/statm") >> nMappedPages >> nResidentPages;

    clockid_t clock = 0;
    timespec used{};
    if (clock_getcpuclockid(static_cast<pid_t>(dwProcessId), &clock) == 0) {
        clock_gettime(clock, &used);
    }
    return {nResidentPages * getpagesize(), CountEntries((folder + "/fd").c_str()),
            std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec)};
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    ExchangeDescriptorLimit(limit.rlim_max);
}

DescriptorShortage::DescriptorShortage(size_t nSpare) {
    // The limit is on the numbers, so it goes at the first free one that is not to be had.
    int fd = 0;
    // Numbers in use are passed over without touching nSpare. With 0, 1, 2 and 4 open and one to
    // spare, 3 uses up the spare and the loop stops at 5. A limit of 5 then leaves only 3 to be
    // had.
    while (fcntl(fd, F_GETFD) != -1 || nSpare-- > 0) {
        ++fd;
    }
    m_nUsualLimit = ExchangeDescriptorLimit(fd);
}

DescriptorShortage::~DescriptorShortage() {
    ExchangeDescriptorLimit(m_nUsualLimit);
}

RawSocketBan::RawSocketBan() {
    AllowRawSockets(false);
}

RawSocketBan::~RawSocketBan() {
    AllowRawSockets(true);
}

// Points standard error at a pseudo-terminal while write runs, so that the code under test finds a
// real terminal there, and returns what was shown.
std::string CaptureErrorTerminal(const std::function<void()>& write) {
    const int nScreen = posix_openpt(O_RDWR | O_NOCTTY);
    unlockpt(nScreen);
    const int nTerminal = open(ptsname(nScreen), O_RDWR | O_NOCTTY);
    termios mode = {};
    tcgetattr(nTerminal, &mode);
    // Raw mode keeps the terminal from turning a line feed into a carriage return and a line feed.
    cfmakeraw(&mode);
    tcsetattr(nTerminal, TCSANOW, &mode);

    const int nSaved = dup(STDERR_FILENO);
    dup2(nTerminal, STDERR_FILENO);
    // Nothing reads the other end until write returns, so its output has to fit into the
    // terminal's buffer.
    write();
    dup2(nSaved, STDERR_FILENO);
    close(nSaved);
    // The last descriptor on the terminal's side must be closed before the loop below. Only then
    // does read fail once the output is used up, instead of waiting for more.
    close(nTerminal);

    std::string shown;
    for (char ch = 0; read(nScreen, &ch, 1) == 1;) {
        shown += ch;
    }
    close(nScreen);
    return shown;
}

}  // namespace platform::testing
