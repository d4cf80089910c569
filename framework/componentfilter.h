#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Chooses component libraries by their file names. Not thread-safe.
class ComponentFilter {
public:
    // Appends the entries of the text, which may be spread over lines. Empty entries count.
    void Add(std::string_view text, std::string_view separator);
    void Clear() { m_entries.clear(); }

    // The number of entries that the name contains, with regard to case; 1 while there are none.
    size_t CountMatches(std::wstring_view fileName) const;

private:
    std::vector<std::string> m_entries;
};
