/*
 * Reads memory figures for the whole system and for this process, each in one system call whose
 * result is copied into a portable structure. A failed call gives nothing rather than zeros.
 */
#include "platform/memorystatus.h"

#include <psapi.h>

namespace platform {

std::optional<SystemMemory> QuerySystemMemory() {
    MEMORYSTATUSEX status = {};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return SystemMemory{
        .dwLoadPercent = status.dwMemoryLoad,
        .nTotalPhysical = status.ullTotalPhys,
        .nAvailablePhysical = status.ullAvailPhys,
        .nTotalVirtual = status.ullTotalVirtual,
        .nAvailableVirtual = status.ullAvailVirtual,
    };
}

std::optional<ProcessMemory> QueryProcessMemory() {
    PROCESS_MEMORY_COUNTERS counters = {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return std::nullopt;
    }
    return ProcessMemory{
        .nWorkingSet = counters.WorkingSetSize,
        .nPeakWorkingSet = counters.PeakWorkingSetSize,
        .nCommitted = counters.PagefileUsage,
        .nPeakCommitted = counters.PeakPagefileUsage,
    };
}

}  // namespace platform
