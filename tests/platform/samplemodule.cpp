// A library for the tests to load.

#include <cstdlib>

// Calls the C runtime, so that the library depends on one that exports more.
extern "C" long ParseNumber(const char* pszText) {
    return std::strtol(pszText, nullptr, 0);
}
