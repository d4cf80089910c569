#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "framework/fileupdatemonitor.h"
#include "framework/filewatch.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace test {

struct ChangeCounter final : IFileUpdateNotify, IFileWatchCallback {
    void OnFileUpdate(const char* pszPath) override {
        lastPath = pszPath;
        ++nCalls;
    }
    void OnFileChanged() override { ++nCalls; }

    bool Reaches(int nWanted) const {
        return WaitUntil([&] { return nCalls >= nWanted; });
    }

    std::string lastPath;  // Read it once the monitor has stopped.
    std::atomic<int> nCalls = 0;
};

// Dated back, so that the next write gives it another time however coarse the clock is.
inline void WriteOldFile(const std::filesystem::path& path) {
    WriteWholeFile(path);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
}

// One write, where replacing the contents would be two.
inline void AppendToFile(const std::filesystem::path& path) {
    std::ofstream(path, std::ios::app) << "text";
}

}  // namespace test
