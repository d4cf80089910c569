// How a component gets its loggers from the framework. Each library that links the component model
// has its own state, and closes what it opened before the framework is released. Thread-safe,
// but a LogLevelCallback must not open or close a logger here: it holds the log centre's lock.
//
// pFramework is any interface of the framework object, such as the factory that a creator is given.
// Null gives E_FAIL; a query that fails gives its own result.
#pragma once

#include <cstdint>

#include "kestrum/logallocator.h"
#include "kestrum/logging.h"
#include "platform/kernel.h"

namespace FRAMEWORKSDK {

// Registers a logger at INFO and gives the two words that KESTRUM_LOG takes. E_FAIL for a null
// argument, E_INVALIDARG when the log centre refuses it. The log centre is held until the last
// logger has been closed.
HRESULT OpenComponentLog(IUnknown* pFramework, const char* pszName, uint32_t dwWriterMask,
                         Palvane::ILogMgr** ppLogMgr, int* pnLoggerId);
// Always S_OK. The id 0 closes nothing.
HRESULT CloseComponentLog(int nLoggerId);

// The logger of KESTRUM_DEFAULT_LOG. E_FAIL when it is open already.
HRESULT OpenDefaultLog(IUnknown* pFramework, const char* pszName, uint32_t dwWriterMask);
HRESULT CloseDefaultLog();
// Null and 0 while it is closed.
Palvane::ILogMgr* GetDefaultLogMgr();
int GetDefaultLoggerId();

// As in ILogCenter.
HRESULT AddComponentLogWriter(IUnknown* pFramework, const char* pszName,
                              Palvane::ILogWriter* pWriter);
HRESULT RemoveComponentLogWriter(IUnknown* pFramework, const char* pszName,
                                 Palvane::ILogWriter* pWriter);

// As IWLogAllocator's CreateLogger and CreateLoggerDefault.
HRESULT CreateComponentWLog(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                            uint32_t dwOutput, BOOL bScramble, IWLog** ppLog);
HRESULT CreateComponentWLogDefault(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                                   uint32_t dwOutput, IWLog** ppLog);

// The same into the library's default IWLog. When there is one already: S_OK and no change.
HRESULT OpenDefaultWLog(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                        uint32_t dwOutput, BOOL bScramble);
HRESULT OpenDefaultWLogDefault(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                               uint32_t dwOutput);
void ReleaseDefaultWLog();
// Lent; null while there is none.
IWLog* GetDefaultWLog();

}  // namespace FRAMEWORKSDK

// Writes one line to the default logger, or nothing while that is closed.
#define KESTRUM_DEFAULT_LOG(nLevel, ...)                                                      \
    KESTRUM_LOG(FRAMEWORKSDK::GetDefaultLogMgr(), FRAMEWORKSDK::GetDefaultLoggerId(), nLevel, \
                __VA_ARGS__)
