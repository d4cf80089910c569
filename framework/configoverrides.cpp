#include "framework/configoverrides.h"

#include <algorithm>
#include <utility>

#include "framework/jsondocument.h"

namespace {

using Pair = ConfigOverrides::Pair;
using rapidjson::Value;

std::string JoinContentLines(std::string_view text) {
    std::string joined;
    while (!text.empty()) {
        std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(line.size() + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        const size_t nFirst = line.find_first_not_of(" \t");
        if (nFirst != std::string_view::npos && line[nFirst] != '#') joined += line;
    }
    return joined;
}

Pair MakePair(const Value& name, const Value& value) {
    return {{name.GetString(), name.GetStringLength()},
            {value.GetString(), value.GetStringLength()}};
}

bool HasNul(const Pair& pair) {
    return pair.name.find('\0') != std::string::npos || pair.value.find('\0') != std::string::npos;
}

std::vector<Pair> StringMembers(const Value& object) {
    std::vector<Pair> pairs;
    for (const auto& member : object.GetObject()) {
        if (member.value.IsString()) pairs.push_back(MakePair(member.name, member.value));
    }
    return pairs;
}

std::optional<ConfigOverrides::Variant> ReadVariant(const Value& key, const Value& element) {
    const Value* pValue = FindMember(element, "value", rapidjson::kStringType);
    const Value* pConditions = FindMember(element, "conditions", rapidjson::kObjectType);
    if (!pValue || !pConditions) return std::nullopt;

    ConfigOverrides::Variant variant{MakePair(key, *pValue), StringMembers(*pConditions)};
    variant.conditions.resize(std::min(variant.conditions.size(), ConfigOverrides::kMaxConditions));
    if (HasNul(variant.setting) || std::ranges::any_of(variant.conditions, HasNul)) {
        return std::nullopt;
    }
    return variant;
}

void LoadNetSection(const Value& section, ConfigOverrides& overrides) {
    overrides.shared = StringMembers(section);
    std::erase_if(overrides.shared, HasNul);
}

void LoadLocalSection(const Value& section, ConfigOverrides& overrides) {
    for (const auto& member : section.GetObject()) {
        if (!member.value.IsArray()) continue;
        for (const Value& element : member.value.GetArray()) {
            if (auto variant = ReadVariant(member.name, element)) {
                overrides.local.push_back(std::move(*variant));
            }
        }
    }
}

}  // namespace

std::optional<ConfigOverrides> ParseConfigOverrides(std::string_view text) {
    JsonDocument root;
    if (!root.Read(JoinContentLines(text))) return std::nullopt;

    ConfigOverrides overrides;
    if (const Value* pNet = FindMember(root, "net", rapidjson::kObjectType)) {
        LoadNetSection(*pNet, overrides);
    }
    if (const Value* pLocal = FindMember(root, "local", rapidjson::kObjectType)) {
        LoadLocalSection(*pLocal, overrides);
    }
    return overrides;
}
