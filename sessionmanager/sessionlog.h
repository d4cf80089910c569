// The session manager's logger. Both words are 0 while the manager is stopped.
#pragma once

#include <atomic>

#include "kestrum/logging.h"

inline std::atomic<Palvane::ILogMgr*> g_SessionLogMgr = nullptr;
inline std::atomic<int> g_SessionLoggerId = 0;

// Returns when the line has been written.
#define SESSION_ERROR(...) \
    KESTRUM_LOG(g_SessionLogMgr, g_SessionLoggerId, Palvane::LOG_LEVEL_ERROR, __VA_ARGS__)
#define SESSION_INFO(...) \
    KESTRUM_LOG(g_SessionLogMgr, g_SessionLoggerId, Palvane::LOG_LEVEL_INFO, __VA_ARGS__)
