// The log-configuration file:
//     <LogList>
//         <Log Name="Network" Level="2"/>
//     </LogList>
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kLogConfigFileName[] = "LogConfig.xml";

// The XML parser recurses for each level of nesting and compares every attribute with all before
// it, so a document beyond one of these limits counts as malformed.
inline constexpr size_t kMaxLogConfigBytes = 1024 * 1024;
inline constexpr size_t kMaxLogConfigParents = 512;  // See xmltext::CountPossibleParents.
inline constexpr size_t kMaxLogConfigAttributes = 8192;

struct LogLevelEntry {
    std::string name;
    // The number that the text begins with, or 0, in no particular range.
    int32_t nLevel = 0;

    bool operator==(const LogLevelEntry&) const = default;
};

struct LogLevelList {
    // In document order, up to the first element that lacks an attribute.
    std::vector<LogLevelEntry> entries;
    // False after such an element, and without a "LogList".
    bool bComplete = false;
};

// Nothing for malformed XML. Safe on any bytes.
std::optional<LogLevelList> ParseLogConfig(std::string_view xml);

// Nothing also for a file that cannot be read. The path is in the ANSI code page.
std::optional<LogLevelList> ReadLogConfig(const std::string& path);
