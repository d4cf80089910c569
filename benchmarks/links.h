// One end of a connection over loopback, used on one thread. Failures throw std::runtime_error.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

inline constexpr uint16_t kPort = 7000;

enum class Side { kClient, kServer };

inline void Require(bool bCondition, const char* pszComplaint) {
    if (!bCondition) throw std::runtime_error(pszComplaint);
}

class Link {
public:
    using Bytes = std::span<const uint8_t>;

    Link() = default;
    virtual ~Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Both block. What was received is valid until the next Receive; only bare TCP may give part of
    // a message, or several.
    virtual void Send(Bytes message) = 0;
    virtual Bytes Receive() = 0;
};

// A server is listening on return, and a client can send.
std::unique_ptr<Link> OpenLink(const std::string& subject, Side side);
