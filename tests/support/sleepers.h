// Where a thread of this process sleeps. Linux only.
#pragma once

#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "tests/support/wait.h"

namespace test {

enum class SleepsIn { kFutex, kEpoll };

// True once the thread sleeps in a wait of the platform layer. That makes one kind of futex call,
// which neither a mutex nor a sanitizer does. A thread that spins is never seen asleep.
inline bool FallsAsleep(DWORD dwThreadId, SleepsIn where = SleepsIn::kFutex) {
    return WaitUntil([&] {
        std::string call, address, operation;
        std::ifstream("/proc/self/task/" + std::to_string(dwThreadId) + "/syscall") >> call >>
            address >> operation;
        return where == SleepsIn::kEpoll ? call == "232" : call == "202" && operation == "0x89";
    });
}

}  // namespace test
