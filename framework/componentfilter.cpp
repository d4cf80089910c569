#include "framework/componentfilter.h"

#include <algorithm>

#include "platform/text.h"

void ComponentFilter::Add(std::string_view text, std::string_view separator) {
    if (separator.empty()) return;
    std::string list(text);
    std::erase_if(list, [](char ch) { return ch == '\n' || ch == '\t' || ch == '\r'; });
    if (!list.ends_with(separator)) list += separator;

    size_t nBegin = 0;
    for (size_t nEnd = list.find(separator); nEnd != std::string::npos;
         nEnd = list.find(separator, nBegin)) {
        m_entries.push_back(list.substr(nBegin, nEnd - nBegin));
        nBegin = nEnd + separator.size();
    }
}

size_t ComponentFilter::CountMatches(std::wstring_view fileName) const {
    if (m_entries.empty()) return 1;
    const std::string name = platform::WideToAnsi(fileName);
    return std::ranges::count_if(
        m_entries, [&](const std::string& entry) { return name.find(entry) != std::string::npos; });
}
