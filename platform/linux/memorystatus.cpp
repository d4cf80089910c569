#include "platform/memorystatus.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/linux/systemfile.h"

namespace platform {
namespace {

constexpr uint64_t kBytesPerKB = 1024;
constexpr uint64_t kPercent = 100;
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

// A file of lines such as "MemTotal:   16384 kB".
class SizeTable {
public:
    explicit SizeTable(const char* pszPath) : m_text(ReadSystemFile(pszPath)) {}

    // In bytes; 0 when there is no such line.
    uint64_t operator[](std::string_view label) const {
        const size_t nAt = m_text.find(label);
        if (nAt == std::string::npos) return 0;
        return std::atoll(m_text.c_str() + nAt + label.size()) * kBytesPerKB;
    }

private:
    std::string m_text;
};

}  // namespace

std::optional<SystemMemory> QuerySystemMemory() {
    const SizeTable table("/proc/meminfo");
    const uint64_t nTotal = table["MemTotal:"];
    const uint64_t nAvailable = std::min(table["MemAvailable:"], nTotal);
    const std::optional<ProcessMemory> process = QueryProcessMemory();
    rlimit limit{};
    if (nTotal == 0 || !process || getrlimit(RLIMIT_AS, &limit) != 0) return std::nullopt;

    const uint64_t nVirtual = std::min<uint64_t>(limit.rlim_cur, kUserAddressSpace);
    return SystemMemory{
        .dwLoadPercent = static_cast<uint32_t>((nTotal - nAvailable) * kPercent / nTotal),
        .nTotalPhysical = nTotal,
        .nAvailablePhysical = nAvailable,
        .nTotalVirtual = nVirtual,
        .nAvailableVirtual = nVirtual - std::min(process->nCommitted, nVirtual),
    };
}

std::optional<ProcessMemory> QueryProcessMemory() {
    const SizeTable table("/proc/self/status");
    const ProcessMemory memory{
        .nWorkingSet = table["\nVmRSS:"],
        .nPeakWorkingSet = table["\nVmHWM:"],
        .nCommitted = table["\nVmSize:"],
        .nPeakCommitted = table["\nVmPeak:"],
    };
    if (memory.nCommitted == 0) return std::nullopt;
    return memory;
}

}  // namespace platform
