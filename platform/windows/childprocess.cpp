/*
 * Runs a child process with its standard output and error on one pipe. The constructor quotes the
 * words into a command line, starts the child and keeps only the pipe's read end. TakeOutput
 * drains that end into m_output without blocking, ExitCode polls the process handle, and the
 * destructor kills the child and waits for it before it closes the handles.
 */
#include "platform/kernel.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace platform::testing {
namespace {

// As the C runtime takes it apart again: backslashes are special only before a quote.
std::wstring Quote(std::wstring_view word) {
    std::wstring quoted = L"\"";
    size_t nBackslashes = 0;
    for (const wchar_t ch : word) {
        // Doubles the backslashes before a quote and adds one for the quote itself: a\"b becomes
        // "a\\\"b".
        if (ch == L'"') quoted.append(nBackslashes + 1, L'\\');
        nBackslashes = ch == L'\\' ? nBackslashes + 1 : 0;
        quoted += ch;
    }
    return quoted.append(nBackslashes, L'\\') + L'"';
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
    std::wstring command = Quote(std::filesystem::path(program).make_preferred().native());
    for (const std::string& argument : arguments) {
        command += L' ' + Quote(Utf8ToWide(argument));
    }

    HANDLE hRead = nullptr;
    HANDLE hWrite = nullptr;
    if (!CreatePipe(&hRead, &hWrite, nullptr, 0)) return;
    m_pipe = reinterpret_cast<intptr_t>(hRead);
    // Only the write end is made inheritable; the read end stays with this process.
    SetHandleInformation(hWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = hWrite;
    startup.hStdError = hWrite;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        m_hProcess = process.hProcess;
        m_dwId = process.dwProcessId;
    }
    // Also after a successful start: while this copy is open, the pipe would not report its end
    // when the child exits.
    CloseHandle(hWrite);
}

ChildProcess::~ChildProcess() {
    if (m_hProcess) {
        Send(Signal::kKill);
        // Termination is asynchronous, so the wait makes sure that the child is gone when the
        // destructor returns.
        WaitForSingleObject(m_hProcess, INFINITE);
        CloseHandle(m_hProcess);
    }
    if (m_pipe != -1) CloseHandle(reinterpret_cast<HANDLE>(m_pipe));
}

bool ChildProcess::Send(Signal signal) {
    return *this && signal == Signal::kKill && TerminateProcess(m_hProcess, kKilledExitCode);
}

bool ChildProcess::TakeOutput() {
    const auto hPipe = reinterpret_cast<HANDLE>(m_pipe);
    DWORD dwCount = 0;
    if (!PeekNamedPipe(hPipe, nullptr, 0, nullptr, &dwCount, nullptr)) return false;
    if (dwCount == 0) return true;

    // Asks for no more than the peek found, so the read does not wait for further output.
    std::string piece(dwCount, '\0');
    if (!ReadFile(hPipe, piece.data(), dwCount, &dwCount, nullptr)) return false;
    m_output.append(piece, 0, dwCount);
    return true;
}

std::optional<int> ChildProcess::ExitCode() const {
    DWORD dwCode = 0;
    // The wait comes first because GetExitCodeProcess gives 259 for a running process, which a
    // finished child may also return.
    if (WaitForSingleObject(m_hProcess, 0) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(m_hProcess, &dwCode)) {
        return std::nullopt;
    }
    return static_cast<int>(dwCode);
}

}  // namespace platform::testing
