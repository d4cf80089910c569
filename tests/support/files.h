// Whole files, read and written without the code under test.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace test {

// Empty for a missing file.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Creates the missing folders too.
inline void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes = {}) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The files at any depth, as "folder/sub/name".
inline std::set<std::string> FilesUnder(const std::filesystem::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(entry.path().generic_string());
    }
    return files;
}

// Those files one after the other, in the order of their names.
inline std::string ReadFilesUnder(const std::filesystem::path& folder) {
    std::string text;
    for (const std::string& file : FilesUnder(folder)) {
        text += ReadWholeFile(file);
    }
    return text;
}

}  // namespace test
