#include "framework/logconfigfile.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "baselib/parsenumber.h"
#include "framework/xmltext.h"
#include "platform/path.h"
#include "platform/text.h"

namespace {

constexpr size_t kLongestUtf8Sequence = 4;
constexpr size_t kReadChunkSize = 4096;

bool IsWithinLimits(std::string_view xml) {
    return xml.size() <= kMaxLogConfigBytes &&
           static_cast<size_t>(std::ranges::count(xml, '=')) <= kMaxLogConfigAttributes &&
           xmltext::CountPossibleParents(xml) <= kMaxLogConfigParents;
}

int32_t LeadingNumber(const char* pszText) {
    using Limits = std::numeric_limits<int32_t>;
    const long long nValue = std::strtoll(pszText, nullptr, VIDIZAVO::kDecimal);
    return static_cast<int32_t>(std::clamp<long long>(nValue, Limits::min(), Limits::max()));
}

LogLevelList ReadLevels(const TiXmlDocument& document) {
    LogLevelList list;
    const TiXmlElement* pRoot = document.FirstChildElement("LogList");
    if (!pRoot) return list;
    for (const TiXmlElement* pLog = pRoot->FirstChildElement("Log"); pLog;
         pLog = pLog->NextSiblingElement("Log")) {
        const char* pszName = pLog->Attribute("Name");
        const char* pszLevel = pLog->Attribute("Level");
        if (!pszName || !pszLevel) return list;
        list.entries.push_back({pszName, LeadingNumber(pszLevel)});
    }
    list.bComplete = true;
    return list;
}

// By way of wide text, because a byte of a double-byte character may look like a separator.
std::string WithSystemSeparators(const std::string& path) {
    std::wstring wide = platform::AnsiToWide(path);
    std::ranges::replace_if(wide, platform::IsPathSeparator, platform::kPathSeparator);
    return platform::WideToAnsi(wide);
}

}  // namespace

std::optional<LogLevelList> ParseLogConfig(std::string_view xml) {
    xml = xml.substr(0, xml.find('\0'));
    if (!IsWithinLimits(xml)) return std::nullopt;

    std::string text = xmltext::EscapeLiteralHexPrefixes(xml);
    // TinyXML steps over a whole UTF-8 sequence even where the text ends within it.
    text.append(kLongestUtf8Sequence, '\0');

    TiXmlDocument document;
    // Turns off the counting of lines and columns, which some releases never finish on cut UTF-8.
    document.SetTabSize(0);
    document.Parse(text.c_str());
    // An unfinished declaration or comment ends the document without an error.
    if (document.Error() || !document.RootElement()) return std::nullopt;
    return ReadLevels(document);
}

std::optional<LogLevelList> ReadLogConfig(const std::string& path) {
    std::ifstream file(WithSystemSeparators(path), std::ios::binary);
    std::string xml;
    std::array<char, kReadChunkSize> chunk;
    while (file && xml.size() <= kMaxLogConfigBytes) {
        file.read(chunk.data(), chunk.size());
        xml.append(chunk.data(), static_cast<size_t>(file.gcount()));
    }
    return file.eof() ? ParseLogConfig(xml) : std::nullopt;
}
