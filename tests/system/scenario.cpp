#include "tests/system/scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace test {
namespace {

constexpr uint64_t kDefaultSeed = 1;

uint64_t Setting(const char* pszName, uint64_t nDefault) {
    const char* pszValue = std::getenv(pszName);
    return pszValue ? std::stoull(pszValue) : nDefault;
}

class ScenarioTest : public testing::Test {
public:
    explicit ScenarioTest(Scenario scenario) : m_scenario(scenario) {}

private:
    void TestBody() override {
        Trial trial(m_scenario.pszName);
        m_scenario.pfnRun(trial);
    }

    const Scenario m_scenario;
};

}  // namespace

Trial::Trial(std::string_view name) : m_name(name), m_bLong(Setting("KESTRUM_SOAK_LONG", 0) != 0) {
    const uint64_t nSeed = Setting("KESTRUM_SOAK_SEED", kDefaultSeed);
    m_random.seed(nSeed);
    Report("seed", nSeed);
}

// The standard's distributions differ from one library to the next.
uint32_t Trial::Between(uint32_t dwLeast, uint32_t dwMost) {
    return dwLeast + static_cast<uint32_t>(m_random() % (uint64_t{dwMost} - dwLeast + 1));
}

void Trial::Report(std::string_view what, uint64_t nValue) const {
    std::cout << m_name << ": " << what << ' ' << nValue << '\n' << std::flush;
}

bool RegisterScenarios(std::initializer_list<Scenario> scenarios) {
    for (const Scenario& scenario : scenarios) {
        testing::RegisterTest(
            "Soak", scenario.pszName, nullptr, nullptr, __FILE__, __LINE__,
            [scenario]() -> testing::Test* { return new ScenarioTest(scenario); });
    }
    return true;
}

}  // namespace test
