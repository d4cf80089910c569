#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "framework/frameworklog.h"
#include "framework/logconfigfile.h"
#include "tests/support/files.h"
#include "tests/support/logcapture.h"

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

// Is the framework's logger for its lifetime, which the manager's must enclose.
class FrameworkLogCapture : public LogCapture {
public:
    explicit FrameworkLogCapture(Palvane::ILogMgr* pLogMgr) {
        const Palvane::LogConfig config = {"", "Framework", 0};
        g_FrameworkLoggerId = pLogMgr->CreateLogger(&config, Palvane::LOG_LEVEL_INFO);
        g_FrameworkLogMgr = pLogMgr;
        pLogMgr->AddLogWriter(g_FrameworkLoggerId, this);
    }

    ~FrameworkLogCapture() override {
        g_FrameworkLogMgr.load()->RemoveLogWriter(g_FrameworkLoggerId, this);
        g_FrameworkLogMgr = nullptr;
        g_FrameworkLoggerId = 0;
    }
};

}  // namespace test
