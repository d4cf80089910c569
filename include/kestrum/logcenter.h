// Registering loggers whose levels follow "LogConfig.xml" beside the executable.
#pragma once

#include <cstdint>

#include "kestrum/logging.h"
#include "platform/kernel.h"

inline constexpr IID IID_ILogCenter = {
    0xE67F5F27, 0xCB02, 0xD0B6, {0x62, 0xE2, 0x50, 0x0A, 0xB0, 0xC5, 0xB0, 0xD6}};

// Called under the log centre's lock when the file changes the logger's level: on the registering
// thread, or on the thread that watches the file.
using LogLevelCallback = void (*)(int nLoggerId, int nLevel);

// Thread-safe.
class ILogCenter : public IUnknown {
public:
    // Not counted; valid until the framework is released.
    virtual Palvane::ILogMgr* GetLogManager() = 0;
    // The logger's id, or 0. A level that the file gives for the name, in any case, wins over
    // nLevel. A client's files are scrambled. The callback may be null.
    virtual int RegisterLoggerEx(const char* pszFolder, const char* pszName, uint32_t dwWriterMask,
                                 int nLevel, LogLevelCallback pfnCallback) = 0;
    // The same in the framework's log folder.
    virtual int RegisterLogger(const char* pszName, uint32_t dwWriterMask, int nLevel,
                               LogLevelCallback pfnCallback) = 0;
    // Always S_OK.
    virtual HRESULT UnregisterLogger(int nLoggerId) = 0;
    // As in ILogMgr.
    virtual HRESULT AddLogWriter(const char* pszName, Palvane::ILogWriter* pWriter) = 0;
    virtual HRESULT RemoveLogWriter(const char* pszName, Palvane::ILogWriter* pWriter) = 0;
    virtual HRESULT SetLogKeepDays(int32_t nDays) = 0;
};
