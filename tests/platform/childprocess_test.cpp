#include <gtest/gtest.h>

#include "platform/testing.h"
#include "tests/support/paths.h"
#include "tests/support/wait.h"

namespace {

using platform::testing::ChildProcess;
using test::kPatienceMs;

TEST(ChildProcess, GetsItsArgumentsIsReadByLinesAndEnds) {
    const auto program = test::BinDir() / "samplechild";
    const std::vector<std::string> arguments = {"two words", "", R"(a\"b\)"};
    ChildProcess talker(program, arguments);
    ASSERT_TRUE(talker);
    EXPECT_EQ(talker.Wait(kPatienceMs), 3);
    for (const std::string& argument : arguments) {
        EXPECT_EQ(talker.ReadLine(kPatienceMs), argument);
    }
    EXPECT_EQ(talker.ReadLine(kPatienceMs), "no line end");
    EXPECT_EQ(talker.ReadLine(kPatienceMs), std::nullopt);

    ChildProcess idler(program);
    EXPECT_EQ(idler.ReadLine(10), std::nullopt);
    EXPECT_EQ(idler.Wait(0), std::nullopt);
    EXPECT_TRUE(idler.Send(ChildProcess::Signal::kKill));
    EXPECT_EQ(idler.Wait(kPatienceMs), ChildProcess::kKilledExitCode);

    EXPECT_FALSE(ChildProcess(test::BinDir() / "missing"));
}

}  // namespace
