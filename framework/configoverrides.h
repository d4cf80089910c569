// The file that overrides the configuration centre's values. Lines that begin with "#" are
// comments; the rest is JSON:
//
//   { "net":   { "key": "value" },
//     "local": { "key": [ { "conditions": { "os": "win" }, "value": "value" } ] } }
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything is in the file's order, and no text contains a NUL.
struct ConfigOverrides {
    static constexpr size_t kMaxConditions = 20;

    struct Pair {
        std::string name;
        std::string value;
    };

    struct Variant {
        Pair setting;
        std::vector<Pair> conditions;  // the first kMaxConditions
    };

    std::vector<Pair> shared;
    std::vector<Variant> local;
};

// Takes any bytes. Nothing when they are not JSON. A section or element of the wrong type is
// skipped, and so is a value or variant with an escaped NUL, which would be cut into another one.
std::optional<ConfigOverrides> ParseConfigOverrides(std::string_view text);
