// Sleeping on a word of memory. Internal to the Linux layer.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>

namespace platform {

using FutexWord = std::atomic<uint32_t>;

inline constexpr int kEverySleeper = INT_MAX;

// Sleeps while the word has the given value, until a wake for one of the groups (a bit each) or
// until a time of CLOCK_MONOTONIC. May return early: the caller checks its condition again.
inline void FutexWait(FutexWord& word, uint32_t dwValue, const timespec* pDeadline = nullptr,
                      uint32_t dwGroups = FUTEX_BITSET_MATCH_ANY) {
    syscall(SYS_futex, &word, FUTEX_WAIT_BITSET_PRIVATE, dwValue, pDeadline, nullptr, dwGroups);
}

// Uses only the word's address, so the word may have been freed by now.
inline void FutexWake(FutexWord& word, int nSleepers, uint32_t dwGroups = FUTEX_BITSET_MATCH_ANY) {
    syscall(SYS_futex, &word, FUTEX_WAKE_BITSET_PRIVATE, nSleepers, nullptr, nullptr, dwGroups);
}

}  // namespace platform
