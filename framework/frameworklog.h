// The framework's own logger. Both words are 0 before start-up opens it and after shutdown.
#pragma once

#include <atomic>

#include "kestrum/logging.h"

inline std::atomic<Palvane::ILogMgr*> g_FrameworkLogMgr = nullptr;
inline std::atomic<int> g_FrameworkLoggerId = 0;

#define FRAMEWORK_LOG(...) \
    KESTRUM_LOG(g_FrameworkLogMgr, g_FrameworkLoggerId, Palvane::LOG_LEVEL_INFO, __VA_ARGS__)
