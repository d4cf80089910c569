// The link to the monitoring service, which is kept up from Start until Stop.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

inline constexpr IID IID_IMonitorAgent = {
    0x404AC002, 0x448B, 0x44A0, {0x95, 0xC3, 0x56, 0xC2, 0x59, 0xF0, 0xBD, 0x99}};

// Thread-safe. The connection is not encrypted.
class IMonitorAgent : public IUnknown {
public:
    // Asks the dispatching server at this host and port for an analysis server and logs in there,
    // again and again if need be. Blocks only to choose among the host's addresses, and for a
    // proxy. FALSE for a null text and while the agent is running.
    virtual BOOL Start(const char* pszHost, uint32_t dwPort, const char* pszAppID,
                       const char* pszToken, const char* pszUserID) = 0;
    // Logs out. Waits for a connect that is blocked as above, and about a second at most for
    // reports that the server has not taken yet. Always TRUE.
    virtual BOOL Stop() = 0;
    // FALSE, with nothing kept for later, when the agent is not logged in, the frame would exceed
    // 2048 bytes or the connection refuses it.
    virtual BOOL Report(const char* pszPayload, const char* pszService) = 0;
};
