// kestrum-bench [ROW...] measures the library against its yardsticks; scripts/bench runs it.
// kestrum-bench --role ROLE SUBJECT AMOUNT is one of its children, which can be profiled alone.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

#include "benchmarks/roles.h"
#include "benchmarks/rows.h"
#include "platform/testing.h"

namespace {

using Arguments = std::vector<std::string>;

// Missing arguments, an unknown role and an amount that is no number all throw from at or stoul,
// and main turns that into a message and a failing exit code.
void RunRole(const Arguments& arguments) {
    const std::map<std::string, void (*)(const Task&)> roles = {
        {"echo", Echo},    {"ping", Ping},      {"crowd", Crowd},
        {"sink", Sink},    {"flood", Flood},    {"idle", Idle},
        {"log", LogLines}, {"aes", EncryptAes}, {"sm4", EncryptSm4},
    };
    platform::testing::RaiseDescriptorLimit();
    roles.at(arguments.at(1))({arguments.at(2), std::stoul(arguments.at(3))});
}

// Looks up all the names before running anything, so a misspelt last name does not waste the rows
// before it. A name given twice runs twice.
void RunRows(const Arguments& names) {
    const std::span<const Row> all = AllRows();
    std::vector<Row> rows;
    for (const std::string& name : names) {
        const auto found = std::ranges::find(all, name, &Row::pszName);
        if (found == all.end()) throw std::runtime_error("there is no row named " + name);
        rows.push_back(*found);
    }
    for (const Row& row : names.empty() ? all : rows) {
        row.pfnRun();
        // Output to a pipe or file is buffered in full, and would otherwise appear only at the
        // end.
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) try {
    const Arguments arguments(argv + 1, argv + argc);
    // The switch counts only as the first argument; later it would be looked up as a row.
    !arguments.empty() && arguments.front() == "--role" ? RunRole(arguments) : RunRows(arguments);
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::fprintf(stderr, "kestrum-bench: %s\n", error.what());
    return EXIT_FAILURE;
}
