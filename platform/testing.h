// What the tests need from the operating system and the library does not. Linked into tests only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace platform::testing {

// Replaces this process by the launcher, which gets this program and its arguments. Returns only
// where that cannot be done.
void RestartThrough(const char* pszLauncher, int argc, char** argv);

// The process's threads, and its open handles and descriptors. A leak test compares two readings,
// after a first round of its work has set up whatever the process keeps for good.
size_t CountThreads();
size_t CountHandles();
// Linux only.
size_t CountSockets();

using platform::AddressFamily;

// The bytes of one of the system's socket addresses.
std::vector<std::byte> MakeSocketAddress(AddressFamily family, uint16_t wPort);

// For a UDP socket with nothing to read, which this may bind to loopback.
bool IsNonBlocking(Socket udpSock);

// Closes a connection so that its peer sees a reset. Under Wine only its sends show that.
void CloseAbortively(UniqueSocket sock);

// On Linux the listening socket then answers no further connect while one waits to be accepted.
void ShortenBacklog(Socket listener);

// Whether FD_CLOSE is certain to come while data is still unread. Wine holds it back.
bool ReportsCloseAheadOfData();

// The processor time that the process's threads have used, in the kernel too.
std::chrono::microseconds ProcessCpuTime();

// A program that runs beside the test, in its folder and with its environment. What it writes to
// standard output and error goes into one pipe, so a talkative child stalls unless it is read. The
// destructor kills it, on Linux with its process group. For one thread at a time.
class ChildProcess {
public:
    // Windows has only kKill.
    enum class Signal { kInterrupt, kTerminate, kKill, kStop, kContinue };

    // A bare name is looked for along PATH. False afterwards when it could not be started.
    explicit ChildProcess(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    explicit operator bool() const { return m_dwId != 0; }
    uint32_t Id() const { return m_dwId; }

    // Without its line end. Nothing when the time is up or the output has ended.
    std::optional<std::string> ReadLine(uint32_t dwLimitMs);

    bool Send(Signal signal);

    // The exit code, as often as it is asked for, or nothing while the child still runs. A child
    // that a signal ended gives kSignalExitBase plus the signal's number.
    std::optional<int> Wait(uint32_t dwLimitMs);

    static constexpr int kSignalExitBase = 128;
    static constexpr int kKilledExitCode = kSignalExitBase + 9;

private:
    // Adds what is there to m_output without waiting. False at the end of the output.
    bool TakeOutput();
    std::optional<int> ExitCode() const;

    uint32_t m_dwId = 0;
    intptr_t m_pipe = -1;
    [[maybe_unused]] void* m_hProcess = nullptr;
    std::string m_output;
};

struct ProcessUsage {
    size_t nResidentBytes = 0;
    size_t nDescriptors = 0;
    std::chrono::nanoseconds cpuTime{};
};

// Linux only. What another process holds and has used; throws when it is gone.
ProcessUsage UsageOf(uint32_t dwProcessId);

// Linux only. Lets this process and its children open as many descriptors as the system allows.
void RaiseDescriptorLimit();

// Linux only. While it lives the process can open that many more descriptors, and one for each that
// it closes (unless that one lies above a gap in the numbers).
class DescriptorShortage {
public:
    explicit DescriptorShortage(size_t nSpare = 0);
    ~DescriptorShortage();
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

private:
    uint64_t m_nUsualLimit = 0;
};

// Linux only. While it lives this thread may open no raw socket; nor ever may one that it starts.
class RawSocketBan {
public:
    RawSocketBan();
    ~RawSocketBan();
    RawSocketBan(const RawSocketBan&) = delete;
    RawSocketBan& operator=(const RawSocketBan&) = delete;
};

}  // namespace platform::testing
