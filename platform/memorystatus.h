// How much memory the system has and this process uses. Sizes are in bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/kernel.h"

namespace platform {

struct SystemMemory {
    uint32_t dwLoadPercent = 0;  // of the physical memory
    uint64_t nTotalPhysical = 0;
    uint64_t nAvailablePhysical = 0;
    uint64_t nTotalVirtual = 0;  // this process's address space
    uint64_t nAvailableVirtual = 0;
};

struct ProcessMemory {
    uint64_t nWorkingSet = 0;
    uint64_t nPeakWorkingSet = 0;
    uint64_t nCommitted = 0;  // on Linux, everything that is mapped
    uint64_t nPeakCommitted = 0;
};

// Nothing when the system cannot be asked.
PLATFORM_API std::optional<SystemMemory> QuerySystemMemory();
PLATFORM_API std::optional<ProcessMemory> QueryProcessMemory();

}  // namespace platform
