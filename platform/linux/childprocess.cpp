#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/testing.h"

namespace platform::testing {
namespace {

// 0 on failure.
pid_t Spawn(std::vector<std::string> words, int nOutput) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, nOutput, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, nOutput, STDERR_FILENO);

    // A test that runs in the background ignores SIGINT, and would pass that on.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int nError = posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return nError == 0 ? pid : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) return;
    m_pipe = ends[0];
    fcntl(ends[0], F_SETFL, O_NONBLOCK);

    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    m_dwId = Spawn(std::move(words), ends[1]);
    close(ends[1]);
}

ChildProcess::~ChildProcess() {
    if (const auto pid = static_cast<pid_t>(m_dwId)) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);  // It may have left its group.
        waitpid(pid, nullptr, 0);
    }
    if (m_pipe != -1) close(static_cast<int>(m_pipe));
}

bool ChildProcess::Send(Signal signal) {
    constexpr std::array kNumbers = {SIGINT, SIGTERM, SIGKILL, SIGSTOP, SIGCONT};
    return *this && kill(static_cast<pid_t>(m_dwId), kNumbers.at(static_cast<size_t>(signal))) == 0;
}

bool ChildProcess::TakeOutput() {
    std::array<char, PIPE_BUF> piece{};
    const ssize_t nRead = read(static_cast<int>(m_pipe), piece.data(), piece.size());
    if (nRead > 0) m_output.append(piece.data(), nRead);
    return nRead > 0 || (nRead < 0 && errno == EAGAIN);
}

std::optional<int> ChildProcess::ExitCode() const {
    // Only the destructor reaps, so the id cannot pass to another process before.
    siginfo_t info{};
    if (waitid(P_PID, m_dwId, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return std::nullopt;
    }
    return info.si_code == CLD_EXITED ? info.si_status : kSignalExitBase + info.si_status;
}

}  // namespace platform::testing
