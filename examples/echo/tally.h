#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

// Makes the numbered messages and judges their echoes. A message is its number, low byte first,
// followed by bytes that depend on the number and on their place.
class Tally {
public:
    explicit Tally(uint32_t dwSize) : m_dwSize(dwSize) {}

    std::vector<uint8_t> NextMessage() const { return Message(Sent()); }
    void CountSent() { m_echoed.push_back(false); }

    void CountEcho(std::span<const uint8_t> echo) {
        const uint32_t dwNumber = NumberOf(echo);
        if (dwNumber >= Sent() || !std::ranges::equal(echo, Message(dwNumber))) {
            ++m_dwDamaged;
        } else if (m_echoed[dwNumber]) {
            ++m_dwDuplicated;
        } else {
            m_echoed[dwNumber] = true;
            ++m_dwReceived;
            if (dwNumber < m_dwPassed) ++m_dwReordered;
            m_dwPassed = std::max(m_dwPassed, dwNumber + 1);
        }
    }

    uint32_t Sent() const { return static_cast<uint32_t>(m_echoed.size()); }
    uint32_t Received() const { return m_dwReceived; }
    uint32_t Lost() const { return Sent() - m_dwReceived; }
    uint32_t Duplicated() const { return m_dwDuplicated; }
    uint32_t Reordered() const { return m_dwReordered; }
    uint32_t Damaged() const { return m_dwDamaged; }
    // The messages that were sent after the latest one to have come back.
    uint32_t InFlight() const { return Sent() - m_dwPassed; }

private:
    std::vector<uint8_t> Message(uint32_t dwNumber) const {
        std::vector<uint8_t> message(m_dwSize);
        for (size_t i = 0; i < message.size(); ++i) {
            message[i] = static_cast<uint8_t>(i < sizeof(dwNumber) ? dwNumber >> (i * CHAR_BIT)
                                                                   : dwNumber + i);
        }
        return message;
    }

    // A message that is too short for its whole number is the latest one with those low bytes.
    uint32_t NumberOf(std::span<const uint8_t> echo) const {
        uint32_t dwLow = 0;
        uint32_t dwMask = 0;
        for (size_t i = 0; i < std::min(echo.size(), sizeof(dwLow)); ++i) {
            dwLow |= uint32_t{echo[i]} << (i * CHAR_BIT);
            dwMask |= uint32_t{UINT8_MAX} << (i * CHAR_BIT);
        }
        const uint32_t dwLatest = Sent() - 1;
        return dwLatest - ((dwLatest - dwLow) & dwMask);
    }

    const uint32_t m_dwSize;
    std::vector<bool> m_echoed;  // by number
    uint32_t m_dwPassed = 0;     // one more than the highest number that came back
    uint32_t m_dwReceived = 0;
    uint32_t m_dwDuplicated = 0;
    uint32_t m_dwReordered = 0;
    uint32_t m_dwDamaged = 0;
};
