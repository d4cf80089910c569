#include "logging/logwriterfactory.h"

#include <atomic>
#include <new>

#include "logging/consolelogwriter.h"
#include "logging/filelogwriter.h"

namespace Palvane {
namespace {

std::atomic<LogWriterFactory*> g_pCurrent = nullptr;

void ReplaceCurrent(LogWriterFactory* pExpected, LogWriterFactory* pNew) {
    g_pCurrent.compare_exchange_strong(pExpected, pNew);
}

}  // namespace

LogWriterFactory::LogWriterFactory() {
    ReplaceCurrent(nullptr, this);
}

LogWriterFactory::~LogWriterFactory() {
    ReplaceCurrent(this, nullptr);
}

ILogWriter* LogWriterFactory::CreateFileWriter(const LogConfig* /*pConfig*/) {
    return nullptr;
}

ILogWriter* LogWriterFactory::CreateConsoleWriter(const LogConfig* /*pConfig*/) {
    return nullptr;
}

ILogWriter* LogWriterFactory::CreateDebugWriter(const LogConfig* /*pConfig*/) {
    return nullptr;
}

ILogWriter* WinLogWriterFactory::CreateFileWriter(const LogConfig* pConfig) {
    return pConfig ? new (std::nothrow) WinFileLogWriter(*pConfig) : nullptr;
}

ILogWriter* WinLogWriterFactory::CreateConsoleWriter(const LogConfig* /*pConfig*/) {
    return new (std::nothrow) WinConsoleLogWriter;
}

ILogWriter* WinLogWriterFactory::CreateDebugWriter(const LogConfig* /*pConfig*/) {
    return new (std::nothrow) WinDebugLogWriter;
}

LogWriterFactory* GetLogWriterFactory() {
    return g_pCurrent;
}

ILogWriter* CreateLogWriter(LogWriterFactory* pFactory, uint32_t dwKind, const LogConfig* pConfig) {
    if (!pFactory) return nullptr;
    switch (dwKind) {
        case LOG_WRITER_FILE:
            return pFactory->CreateFileWriter(pConfig);
        case LOG_WRITER_CONSOLE:
            return pFactory->CreateConsoleWriter(pConfig);
        case LOG_WRITER_DEBUGGER:
            return pFactory->CreateDebugWriter(pConfig);
        default:
            return nullptr;
    }
}

}  // namespace Palvane
