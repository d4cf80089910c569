// Usage: fuzzer --TARGET [LIBFUZZER ARGUMENT...]
// Writes the target's committed inputs into the folder "seeds" and hands over to libFuzzer, which
// ignores what begins with "--". Without a target it lists them.
#include <iostream>

#include "baselib/byteorder.h"
#include "tests/fuzz/targets.h"
#include "tests/support/files.h"

namespace {

const fuzz::Target* g_pTarget = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv) {
    for (const fuzz::Target& target : fuzz::kTargets) {
        if (*pArgc == 1) {
            std::cout << target.name << '\n';
        } else if ((*pArgv)[1] == "--" + std::string(target.name)) {
            g_pTarget = &target;
        }
    }
    if (*pArgc == 1) std::exit(EXIT_SUCCESS);
    FUZZ_CHECK(g_pTarget);

    int nNumber = 0;
    for (const fuzz::Seed& seed : fuzz::ReadCorpus(*g_pTarget)) {
        test::WriteWholeFile("seeds/" + std::to_string(++nNumber), VIDIZAVO::AsText(seed.bytes));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    g_pTarget->run(fuzz::Input({pData, nSize}));
    return 0;
}
