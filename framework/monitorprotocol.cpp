#include "framework/monitorprotocol.h"

#include <algorithm>
#include <cstring>

#include "baselib/byteorder.h"
#include "baselib/netutil.h"
#include "framework/jsondocument.h"
#include "logging/logjson.h"

namespace monitor {
namespace {

using VIDIZAVO::LoadBigEndian;
using VIDIZAVO::StoreBigEndian;

constexpr size_t kLengthSize = 4;
constexpr size_t kTypeOffset = kLengthSize;
constexpr size_t kMaxDestinationLength = 511;
constexpr int kAgentType = 1;
constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

class MessageBuilder {
public:
    explicit MessageBuilder(MessageType type) : m_type(type) {
        m_json.GetWriter().StartObject();
        Add("msgId", static_cast<int>(type));
    }

    template <typename Value>
    MessageBuilder& Add(const char* pszKey, Value value) {
        m_json.Add(pszKey, value);
        return *this;
    }

    Message Finish() {
        m_json.GetWriter().EndObject();
        return {m_type, m_json.Print()};
    }

private:
    const MessageType m_type;
    Palvane::LogJson m_json;
};

// From the length field at the front; nothing when no frame can have that length.
std::optional<size_t> ReadFrameSize(std::span<const uint8_t> bytes) {
    const auto dwLength = LoadBigEndian<uint32_t>(bytes);
    if (dwLength < kHeaderSize - kLengthSize || dwLength > kMaxFrameSize - kLengthSize) {
        return std::nullopt;
    }
    return kLengthSize + dwLength;
}

// A member that is missing counts as 0; one that is no integer gives nothing.
std::optional<int64_t> ReadInteger(const rapidjson::Value& object, const char* pszName) {
    if (!object.HasMember(pszName)) return 0;
    const rapidjson::Value* pNumber = FindMember(object, pszName, rapidjson::kNumberType);
    if (!pNumber) return std::nullopt;
    return pNumber->GetInt64();
}

uint32_t ReadIP(const rapidjson::Value& object) {
    const rapidjson::Value* pText = FindMember(object, "ip", rapidjson::kStringType);
    if (!pText) return VIDIZAVO::kNoIP;
    return VIDIZAVO::InetAddr({pText->GetString(), pText->GetStringLength()});
}

// An action is the type of the message that is answered.
Action ToAction(int64_t nAction) {
    switch (nAction) {
        case static_cast<int64_t>(MessageType::kAddressRequest):
            return Action::kAddress;
        case static_cast<int64_t>(MessageType::kLogin):
            return Action::kLogin;
        case static_cast<int64_t>(MessageType::kHeartbeat):
            return Action::kHeartbeat;
        default:
            return Action::kNone;
    }
}

}  // namespace

Message MakeAddressRequest(const char* pszAppID, const char* pszUserID) {
    return MessageBuilder(MessageType::kAddressRequest)
        .Add("appid", pszAppID)
        .Add("userid", pszUserID)
        .Add("type", kAgentType)
        .Finish();
}

Message MakeLogin(const char* pszAppID, const char* pszToken, const char* pszUserID) {
    return MessageBuilder(MessageType::kLogin)
        .Add("appid", pszAppID)
        .Add("token", pszToken)
        .Add("userid", pszUserID)
        .Add("type", kAgentType)
        .Finish();
}

Message MakeReport(const char* pszPayload, const char* pszService) {
    std::string destination = "/service/analysis/";
    destination.append(pszService, strnlen(pszService, kMaxDestinationLength - destination.size()));
    return MessageBuilder(MessageType::kReport)
        .Add("dest", destination.c_str())
        .Add("payload", pszPayload)
        .Finish();
}

Message MakeLogout(const char* pszAppID) {
    return MessageBuilder(MessageType::kLogout).Add("appid", pszAppID).Finish();
}

Message MakeHeartbeat() {
    return MessageBuilder(MessageType::kHeartbeat).Finish();
}

std::span<const uint8_t> WriteFrame(const Message& message, FrameBuffer& buffer) {
    if (message.text.size() > kMaxTextSize) return {};
    const std::span frame(buffer.data(), kHeaderSize + message.text.size());
    StoreBigEndian(frame, 0, static_cast<uint32_t>(frame.size() - kLengthSize));
    StoreBigEndian(frame, kTypeOffset, static_cast<uint32_t>(message.type));
    std::ranges::copy(VIDIZAVO::AsBytes(message.text), frame.subspan(kHeaderSize).begin());
    return frame;
}

std::optional<Frame> FrameReader::Next(std::span<const uint8_t>& data) {
    if (!FillTo(kLengthSize, data)) return std::nullopt;
    const std::optional<size_t> size = ReadFrameSize(m_buffer);
    m_bBroken = !size;
    if (!size || !FillTo(*size, data)) return std::nullopt;

    m_nReceived = 0;
    const std::span<const uint8_t> frame(m_buffer.data(), *size);
    return Frame{MessageType{LoadBigEndian<uint32_t>(frame, kTypeOffset)},
                 frame.subspan(kHeaderSize)};
}

void FrameReader::Reset() {
    m_nReceived = 0;
    m_bBroken = false;
}

bool FrameReader::FillTo(size_t nSize, std::span<const uint8_t>& data) {
    if (m_nReceived >= nSize) return true;
    const size_t nTaken = std::min(nSize - m_nReceived, data.size());
    std::ranges::copy(data.first(nTaken), m_buffer.begin() + m_nReceived);
    data = data.subspan(nTaken);
    m_nReceived += nTaken;
    return m_nReceived == nSize;
}

Answer ParseAnswer(std::span<const uint8_t> text) {
    for (const uint8_t mark : kByteOrderMark) {
        if (!text.empty() && text.front() == mark) text = text.subspan(1);
    }
    JsonDocument root;
    if (!root.Read(std::string(VIDIZAVO::AsText(text))) || !root.IsObject()) return {};

    const Action action = ToAction(ReadInteger(root, "action").value_or(0));
    if (action == Action::kNone) return {};
    const Answer refusal{.action = action, .bRefused = true};
    const std::optional<int64_t> port = ReadInteger(root, "port");
    if (ReadInteger(root, "result") != 0 || !port) return refusal;
    if (action != Action::kAddress) return {.action = action};

    const uint32_t dwIP = ReadIP(root);
    if (dwIP == VIDIZAVO::kNoIP) return refusal;
    return {.action = action, .dwIP = dwIP, .wPort = static_cast<uint16_t>(*port)};
}

}  // namespace monitor
