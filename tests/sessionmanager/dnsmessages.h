// DNS messages, built without the code under test. Bytes travel as strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/textutil.h"
#include "tests/support/hex.h"

namespace test {

inline std::string Bytes(std::string_view hex) {
    const std::vector<uint8_t> bytes = FromHex(hex);
    return {bytes.begin(), bytes.end()};
}

inline std::string Word(size_t nValue) {
    return {static_cast<char>(nValue >> 8), static_cast<char>(nValue)};
}

inline std::string WireName(std::string_view name) {
    std::string wire;
    for (const std::string_view label : VIDIZAVO::SplitText(name, '.')) {
        wire.append(1, static_cast<char>(label.size())).append(label);
    }
    return wire + '\0';
}

inline std::string QueryFor(std::string_view name, uint16_t wType = 1) {
    return Bytes("1234 0100 0001 0000 0000 0000") + WireName(name) + Word(wType) + Word(1);
}

// Unless told otherwise its owner is the question's name.
inline std::string Record(uint16_t wType, const std::string& data, uint32_t dwTtl = 60,
                          const std::string& owner = Bytes("c00c")) {
    return owner + Word(wType) + Word(1) + Word(dwTtl >> 16) + Word(dwTtl) + Word(data.size()) +
           data;
}

// For 127.0.0.x.
inline std::string AddressRecord(uint8_t bHost, uint32_t dwTtl = 60) {
    return Record(1, Bytes("7f0000") + static_cast<char>(bHost), dwTtl);
}

inline std::string ResponseTo(std::string query, const std::vector<std::string>& answers) {
    query.replace(2, 2, Bytes("8180")).replace(6, 2, Word(answers.size()));
    for (const std::string& answer : answers) {
        query += answer;
    }
    return query;
}

}  // namespace test
