#pragma once

#include <rapidjson/document.h>

#include <charconv>
#include <cstdint>
#include <string>

// A document for text from outside. Integers of up to 64 bits are kept, and every other number is
// null: RapidJSON 1.1 reads outside its table of powers when it converts an extreme exponent.
class JsonDocument : public rapidjson::Document {
public:
    bool Read(const std::string& json) {
        // The parser would take a NUL for the end and overlook the rest.
        if (json.find('\0') != std::string::npos) return false;

        // Iterative, so that no depth of nesting exhausts the stack.
        constexpr unsigned kFlags =
            rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
        rapidjson::Reader reader;
        rapidjson::StringStream stream(json.c_str());
        auto parse = [&](auto&) { return !reader.Parse<kFlags>(stream, *this).IsError(); };
        Populate(parse);
        return !reader.HasParseError();
    }

    // For the parser.
    bool RawNumber(const Ch* pText, rapidjson::SizeType nLength, bool /*bCopy*/) {
        int64_t nValue = 0;
        const auto [pEnd, error] = std::from_chars(pText, pText + nLength, nValue);
        return error == std::errc() && pEnd == pText + nLength ? Int64(nValue) : Null();
    }
};

// Null unless the parent is an object that has the member, with that type.
inline const rapidjson::Value* FindMember(const rapidjson::Value& parent, const char* pszName,
                                          rapidjson::Type type) {
    if (!parent.IsObject()) return nullptr;
    const auto member = parent.FindMember(pszName);
    return member != parent.MemberEnd() && member->value.GetType() == type ? &member->value
                                                                           : nullptr;
}
