#include "sessionmanager/connect/responsereader.h"

#include <utility>

void ResponseReader::Append(ByteView bytes) {
    const auto nPassed = static_cast<std::ptrdiff_t>(std::exchange(m_nPassed, 0));
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + nPassed);
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::optional<SessionConnectResponse> ResponseReader::Next() {
    while (const auto header = ParseHeader(Rest())) {
        if (IsBroken() || header->wPacketSize > Rest().size()) break;
        const ByteView packet = Rest().first(header->wPacketSize);
        m_nPassed += packet.size();
        if (const auto response = ParseConnectResponse(packet)) return response;
    }
    return std::nullopt;
}

bool ResponseReader::IsBroken() const {
    const auto header = ParseHeader(Rest());
    return header && header->wPacketSize < kHeaderSize;
}
