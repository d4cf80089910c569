// The soak harness. Each scenario is a test named Soak.NAME that has two forms: the short one is
// part of the suite, the long one is run by scripts/soak. To add one, declare it here and enter it
// in the table of soak_test.cpp, or of soak_linux_test.cpp when it needs Linux.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string_view>

namespace test {

// One run of a scenario. KESTRUM_SOAK_LONG=1 asks for the long form and KESTRUM_SOAK_SEED gives the
// seed. The same seed repeats the choices, though not the timing of the threads. For one thread:
// another gets a generator of its own from NewSeed.
class Trial {
public:
    explicit Trial(std::string_view name);

    bool IsLong() const { return m_bLong; }

    template <typename T>
    T Form(T shortForm, T longForm) const {
        return m_bLong ? longForm : shortForm;
    }

    uint64_t NewSeed() { return m_random(); }
    // Both ends are included.
    uint32_t Between(uint32_t dwLeast, uint32_t dwMost);

    // Prints one of the run's figures.
    void Report(std::string_view what, uint64_t nValue) const;

private:
    const std::string_view m_name;
    const bool m_bLong;
    std::mt19937_64 m_random;
};

struct Scenario {
    const char* pszName;
    void (*pfnRun)(Trial&);
};

// Before main. Always true.
bool RegisterScenarios(std::initializer_list<Scenario> scenarios);

void RunCuts(Trial& trial);
void RunSlowApplication(Trial& trial);

// Linux only.
void RunBriefPartition(Trial& trial);
void RunChurn(Trial& trial);
void RunHostilePeers(Trial& trial);
void RunLastingPartition(Trial& trial);
void RunLossyUdp(Trial& trial);
void RunReleases(Trial& trial);
void RunRestartedServer(Trial& trial);

}  // namespace test
