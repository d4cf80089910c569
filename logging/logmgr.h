// The process's one log manager.
#pragma once

#include "kestrum/logging.h"

namespace Palvane {

// The manager, created by the first call. Calls are not counted. Null when there is no memory.
ILogMgr* CreateLogMgr();

// Writes what is queued and ends every logger. No other thread may be logging any more.
void ReleaseLogMgr();

// The halves of those two. The environment is the platform table and the writer factory, and must
// be there for as long as the manager is.
void InitLogEnvironment();
void UninitLogEnvironment();
ILogMgr* CreateLogMgrInstance();
void DestroyLogMgrInstance();

}  // namespace Palvane
