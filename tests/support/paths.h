// Where a test finds things. Its own files go into the current directory, which is private to the
// test's process and also holds its executable.
#pragma once

#include <filesystem>

namespace test {

// The root of the source tree.
std::filesystem::path SourceDir();

// The folder with this build's programs and libraries.
std::filesystem::path BinDir();

}  // namespace test
