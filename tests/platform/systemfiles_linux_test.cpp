// The layer's reads of the system's own files keep their descriptors from child processes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/memorystatus.h"
#include "platform/nameservice.h"
#include "platform/network.h"
#include "platform/testing.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ChildProcess;

constexpr char kFifo[] = "systemfile";
constexpr auto kLoopback = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{127, 0, 0, 1});

// Among the open flags that /proc shows, in octal.
constexpr long kCloseOnExec = 02000000;

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return ChildProcess(program, arguments).Wait(test::kPatienceMs) == 0;
}

// The flags of each descriptor of this process that is open on the path; nothing while there is
// none.
std::optional<std::vector<long>> FlagsOfDescriptorsOn(const fs::path& path) {
    std::vector<long> flags;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        if (fs::read_symlink(entry.path(), error) != path) continue;
        std::ifstream info("/proc/self/fdinfo" / entry.path().filename());
        std::string label;
        while (info >> label && label != "flags:") {
        }
        std::string octal;
        if (info >> octal) flags.push_back(std::stol(octal, nullptr, 8));
    }
    if (flags.empty()) return std::nullopt;
    return flags;
}

struct Case {
    const char* pszSystemFile;
    std::string text;  // what the test puts there
    std::function<bool()> readsIt;
};

TEST(SystemFiles, AreReadThroughDescriptorsThatAChildDoesNotKeep) {
    // The files are covered within the test's own mount namespace.
    if (std::getenv("KESTRUM_NO_ISOLATION")) GTEST_SKIP() << "It would change this machine.";
    const Case cases[] = {
        {"/etc/resolv.conf", "nameserver 127.0.0.9\n",
         [] { return platform::ListNameServers() == std::vector<std::string>{"127.0.0.9"}; }},
        {"/proc/meminfo", "MemTotal: 8 kB\nMemAvailable: 2 kB\n",
         [] {
             const auto memory = platform::QuerySystemMemory();
             return memory && memory->nTotalPhysical == 8 * 1024 && memory->dwLoadPercent == 75;
         }},
        {"/proc/self/status", "Name: x\nVmSize: 3 kB\n",
         [] {
             const auto memory = platform::QueryProcessMemory();
             return memory && memory->nCommitted == 3 * 1024;
         }},
        {"/sys/class/net/lo/type", "1\n",
         [] { return platform::AdapterTypeOf(kLoopback) == platform::AdapterType::kEthernet; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.pszSystemFile);
        // As this process sees it, and not the programs that it starts.
        const fs::path systemFile = fs::canonical(test.pszSystemFile);
        ASSERT_TRUE(RunProgram("mkfifo", {kFifo}));
        ASSERT_TRUE(RunProgram("mount", {"--bind", kFifo, systemFile}));

        // The reader waits in the open until the writer comes, and then in the read until the
        // writer is done.
        auto reads = std::async(std::launch::async, test.readsIt);
        std::promise<void> write;
        auto writes = std::async(std::launch::async, [&, go = write.get_future()] {
            std::ofstream writer(kFifo, std::ios::binary);
            go.wait();
            writer << test.text;
        });
        std::optional<std::vector<long>> flags;
        EXPECT_TRUE(test::WaitUntil([&] { return (flags = FlagsOfDescriptorsOn(systemFile)); }));
        for (const long nFlags : flags.value_or(std::vector<long>{})) {
            EXPECT_NE(nFlags & kCloseOnExec, 0) << std::oct << nFlags;
        }
        write.set_value();
        // Lets the writer go when no reader came.
        if (!flags) std::ifstream{kFifo};
        writes.get();
        EXPECT_TRUE(reads.get());

        RunProgram("umount", {"--lazy", systemFile});
        fs::remove(kFifo);
    }
}

}  // namespace
