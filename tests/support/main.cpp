#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/testing.h"
#include "tests/support/paths.h"

int main(int argc, char** argv) {
    // A test program that is started by hand must not reach the machine's network either.
    if (!std::getenv("KESTRUM_ISOLATED")) {
        const auto launcher = test::SourceDir() / "scripts" / "run-test";
        platform::testing::RestartThrough(launcher.string().c_str(), argc, argv);
        std::fputs("Run this program through scripts/run-test.\n", stderr);
        return EXIT_FAILURE;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
