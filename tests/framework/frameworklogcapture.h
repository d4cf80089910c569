#pragma once

#include <gtest/gtest.h>

#include "framework/frameworklog.h"
#include "logging/logmgr.h"
#include "tests/support/logcapture.h"

namespace test {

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

// For a component that is tested without the framework: its log lines go to m_capture.
class FrameworkLogTest : public testing::Test {
private:
    const struct Manager {
        ~Manager() { Palvane::ReleaseLogMgr(); }
    } m_manager{};

protected:
    FrameworkLogCapture m_capture{Palvane::CreateLogMgr()};
};

}  // namespace test
