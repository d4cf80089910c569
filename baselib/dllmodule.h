#pragma once

#include <atomic>

#include "platform/kernel.h"

// The module that this code is linked into. The framework library sets it before a host can reach
// anything else; in any other module it stays null, which stands for the executable.
inline std::atomic<HMODULE> g_hDllModule = nullptr;
