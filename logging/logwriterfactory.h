#pragma once

#include <cstdint>

#include "kestrum/logging.h"

namespace Palvane {

// Makes a logger's built-in writers, which the caller deletes; this base makes none. A factory
// that is constructed while none is current is the current one until it ends. Never deleted
// through a pointer to its base.
class LogWriterFactory {
public:
    LogWriterFactory();
    ~LogWriterFactory();
    LogWriterFactory(const LogWriterFactory&) = delete;
    LogWriterFactory& operator=(const LogWriterFactory&) = delete;

    virtual ILogWriter* CreateFileWriter(const LogConfig* pConfig);
    virtual ILogWriter* CreateConsoleWriter(const LogConfig* pConfig);
    virtual ILogWriter* CreateDebugWriter(const LogConfig* pConfig);
};

class WinLogWriterFactory final : public LogWriterFactory {
public:
    ILogWriter* CreateFileWriter(const LogConfig* pConfig) override;
    ILogWriter* CreateConsoleWriter(const LogConfig* pConfig) override;
    ILogWriter* CreateDebugWriter(const LogConfig* pConfig) override;
};

// The current factory, or null.
LogWriterFactory* GetLogWriterFactory();

// The kind is one bit of LogWriterMask. Null for any other kind and without a factory.
ILogWriter* CreateLogWriter(LogWriterFactory* pFactory, uint32_t dwKind, const LogConfig* pConfig);

}  // namespace Palvane
