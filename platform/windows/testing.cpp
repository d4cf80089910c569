#include "platform/testing.h"

#include "platform/kernel.h"

#include <tlhelp32.h>

#include <bit>

namespace platform::testing {

// Wine's server is running by now, outside any namespace, so it is too late.
void RestartThrough(const char*, int, char**) {}

bool ReportsCloseAheadOfData() {
    return false;
}

size_t CountThreads() {
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    size_t nThreads = 0;
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore;
         bMore = Thread32Next(hSnapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++nThreads;
    }
    CloseHandle(hSnapshot);
    return nThreads;
}

size_t CountHandles() {
    // Wine does not implement GetProcessHandleCount. Handles are small multiples of four, so they
    // are tried one by one until a long stretch is unused.
    constexpr uintptr_t kStep = 4;
    constexpr uintptr_t kUnusedStretch = 1024 * kStep;
    size_t nHandles = 0;
    for (uintptr_t value = kStep, last = 0; value < last + kUnusedStretch; value += kStep) {
        DWORD dwFlags = 0;
        if (!GetHandleInformation(reinterpret_cast<HANDLE>(value), &dwFlags)) continue;
        ++nHandles;
        last = value;
    }
    return nHandles;
}

std::chrono::microseconds ProcessCpuTime() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    using Units = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    const Units used(std::bit_cast<int64_t>(kernel) + std::bit_cast<int64_t>(user));
    return std::chrono::duration_cast<std::chrono::microseconds>(used);
}

}  // namespace platform::testing
