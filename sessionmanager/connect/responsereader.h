#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sessionmanager/packets.h"

// Finds the connect responses in a TCP stream, however its reads are cut.
class ResponseReader {
public:
    void Append(ByteView bytes);

    // The next whole response; other packets are passed over. Nothing until more bytes have come.
    std::optional<SessionConnectResponse> Next();

    // A packet is shorter than its own header, so no later one can be found.
    bool IsBroken() const;

    // The bytes behind the packets that Next has passed.
    ByteView Rest() const { return ByteView(m_bytes).subspan(m_nPassed); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_nPassed = 0;
};
