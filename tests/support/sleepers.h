// Where a thread of this process sleeps. Linux only.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// The start of a small file, or nothing when it cannot be read.
inline std::string ReadProcFile(const std::string& path) {
    char text[512];
    std::FILE* pFile = std::fopen(path.c_str(), "r");
    if (!pFile) return {};
    const size_t nRead = std::fread(text, 1, sizeof(text), pFile);
    std::fclose(pFile);
    return {text, nRead};
}

// Every other thread of the process with what the scheduler counted for it, or nothing while one of
// them runs or is about to.
inline std::optional<std::map<std::string, std::string>> OthersAsleep() {
    const std::string self = std::to_string(GetCurrentThreadId());
    std::map<std::string, std::string> counts;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string id = task.path().filename();
        if (id == self) continue;
        const std::string stat = ReadProcFile(task.path() / "stat");
        // The state follows the name, which may hold any character but ends in the last ')'.
        const size_t nNameEnd = stat.rfind(')');
        if (nNameEnd == std::string::npos || nNameEnd + 2 >= stat.size()) return std::nullopt;
        // One that waits for the disk is still at work.
        if (std::string_view("SZX").find(stat[nNameEnd + 2]) == std::string_view::npos) {
            return std::nullopt;
        }
        std::string& count = counts[id];
        count = ReadProcFile(task.path() / "schedstat");
        if (count.empty()) return std::nullopt;
    }
    if (error) return std::nullopt;
    return counts;
}

// True once every other thread of the process sleeps, and none has run between two looks in quick
// succession: then each has done what it was woken for. The looks follow each other closely, since
// some threads wake every few milliseconds to poll. One that spins never lets this happen.
inline bool AllOthersFallStill() {
    return WaitUntil([] {
        const auto first = OthersAsleep();
        return first && OthersAsleep() == first;
    });
}

}  // namespace test
