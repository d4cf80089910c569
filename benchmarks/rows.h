// The measures. Each prints its lines, or throws std::runtime_error.
#pragma once

#include <span>

struct Row {
    const char* pszName;
    void (*pfnRun)();
};

std::span<const Row> AllRows();
