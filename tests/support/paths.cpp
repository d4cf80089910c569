#include "tests/support/paths.h"

namespace test {

std::filesystem::path SourceDir() {
    return KESTRUM_SOURCE_DIR;
}

std::filesystem::path BinDir() {
    return KESTRUM_BIN_DIR;
}

}  // namespace test
