// What the monitoring agent and its servers say to each other. A frame is a big-endian length, a
// big-endian type and a JSON text; the length counts the type and the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace monitor {

inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kMaxFrameSize = 2048;
inline constexpr size_t kMaxTextSize = kMaxFrameSize - kHeaderSize;

using FrameBuffer = std::array<uint8_t, kMaxFrameSize>;

enum class MessageType : uint32_t {
    kAddressRequest = 1,
    kLogin = 2,
    kAnswer = 4,
    kReport = 5,
    kLogout = 8,
    kHeartbeat = 9,
};

struct Message {
    MessageType type{};
    std::string text;
};

// No argument is null.
Message MakeAddressRequest(const char* pszAppID, const char* pszUserID);
Message MakeLogin(const char* pszAppID, const char* pszToken, const char* pszUserID);
Message MakeReport(const char* pszPayload, const char* pszService);
Message MakeLogout(const char* pszAppID);
Message MakeHeartbeat();

// The frame, which lies in the buffer. Empty when it does not fit.
std::span<const uint8_t> WriteFrame(const Message& message, FrameBuffer& buffer);

struct Frame {
    MessageType type{};
    std::span<const uint8_t> text;
};

// Cuts one connection's bytes into frames, however they were split or joined. Not thread-safe.
class FrameReader {
public:
    // Takes bytes off the front of the data until a frame is whole, which is valid until the next
    // call. Nothing when the data is used up or the stream is broken.
    std::optional<Frame> Next(std::span<const uint8_t>& data);

    // From an impossible length until Reset.
    bool IsBroken() const { return m_bBroken; }

    void Reset();

private:
    bool FillTo(size_t nSize, std::span<const uint8_t>& data);

    FrameBuffer m_buffer{};
    size_t m_nReceived = 0;
    bool m_bBroken = false;
};

enum class Action { kNone, kAddress, kLogin, kHeartbeat };

struct Answer {
    Action action = Action::kNone;
    bool bRefused = false;
    // The analysis server, in an address answer that is no refusal.
    uint32_t dwIP = 0;
    uint16_t wPort = 0;

    bool operator==(const Answer&) const = default;
};

// Reads the text of a kAnswer frame. What is no JSON object with a known action gives kNone. A
// result or port that is no integer, and an address answer without an address, are refusals.
Answer ParseAnswer(std::span<const uint8_t> text);

}  // namespace monitor
