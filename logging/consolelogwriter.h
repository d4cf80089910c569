// The writers for someone who is watching. Neither keeps anything back.
#pragma once

#include "kestrum/logging.h"

namespace Palvane {

// Writes to standard error: warnings in yellow, errors in red.
class WinConsoleLogWriter final : public ILogWriter {
public:
    int Write(const char* pszText, uint32_t dwLength, int nLevel) override;
    void Flush() override {}
};

// Writes to an attached debugger, up to the text's terminator.
class WinDebugLogWriter final : public ILogWriter {
public:
    int Write(const char* pszText, uint32_t dwLength, int nLevel) override;
    void Flush() override {}
};

}  // namespace Palvane
