#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "framework/logconfigfile.h"
#include "tests/support/files.h"

namespace test {

inline std::string LogElement(const std::string& name, int nLevel) {
    return "<Log Name='" + name + "' Level='" + std::to_string(nLevel) + "'/>";
}

inline void WriteLogConfig(const std::string& elements) {
    WriteWholeFile(kLogConfigFileName, "<LogList>" + elements + "</LogList>");
}

// Dated in the past, so that a rewrite shows however coarse the file system's clock is.
inline void WriteFirstLogConfig(const std::string& elements) {
    WriteLogConfig(elements);
    std::filesystem::last_write_time(
        kLogConfigFileName, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

}  // namespace test
