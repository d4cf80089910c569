#include "platform/text.h"

namespace platform {
namespace {

std::wstring ToWide(UINT nCodePage, std::string_view text) {
    const auto convert = [&](wchar_t* pOut, size_t nRoom) {
        return MultiByteToWideChar(nCodePage, 0, text.data(), static_cast<int>(text.size()), pOut,
                                   static_cast<int>(nRoom));
    };
    std::wstring result(convert(nullptr, 0), L'\0');
    convert(result.data(), result.size());
    return result;
}

std::string FromWide(UINT nCodePage, std::wstring_view text) {
    const auto convert = [&](char* pOut, size_t nRoom) {
        return WideCharToMultiByte(nCodePage, 0, text.data(), static_cast<int>(text.size()), pOut,
                                   static_cast<int>(nRoom), nullptr, nullptr);
    };
    std::string result(convert(nullptr, 0), '\0');
    convert(result.data(), result.size());
    return result;
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) {
    return ToWide(CP_ACP, text);
}

std::string WideToAnsi(std::wstring_view text) {
    return FromWide(CP_ACP, text);
}

std::wstring Utf8ToWide(std::string_view text) {
    return ToWide(CP_UTF8, text);
}

std::string WideToUtf8(std::wstring_view text) {
    return FromWide(CP_UTF8, text);
}

std::string_view WideToUtf8In(std::span<char> buffer, std::wstring_view text) {
    // Given no room, the system would answer with the room needed.
    if (buffer.empty()) return {};
    const size_t nLength =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), buffer.data(),
                            static_cast<int>(buffer.size()), nullptr, nullptr);
    return {buffer.data(), nLength};
}

}  // namespace platform
