#include <gtest/gtest.h>

#include <iostream>

#include "tests/fuzz/targets.h"

namespace {

TEST(FuzzCorpus, EveryInputPassesWholeAndCutShort) {
    for (const fuzz::Target& target : fuzz::kTargets) {
        const std::vector<fuzz::Seed> seeds = fuzz::ReadCorpus(target);
        EXPECT_FALSE(seeds.empty()) << target.name;
        for (const auto& [title, bytes] : seeds) {
            // A finding ends the process, and would take a SCOPED_TRACE with it.
            std::cout << target.name << ' ' << title << std::endl;
            for (size_t nSize = 0; nSize <= bytes.size(); ++nSize) {
                // A copy, so that the address sanitizer knows where it ends.
                const fuzz::Bytes input(bytes.begin(), bytes.begin() + nSize);
                target.run(fuzz::Input(input));
            }
        }
    }
}

}  // namespace
