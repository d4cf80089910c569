#pragma once

#include "framework/frameworklog.h"
#include "tests/logging/logmgrfixture.h"

namespace test {

// For a component that is tested without the framework: its log lines go to m_capture.
class FrameworkLogTest : public LogMgrTest {
protected:
    void SetUp() override {
        g_FrameworkLoggerId = Create("Framework");
        g_FrameworkLogMgr = m_pMgr;
        ASSERT_TRUE(m_pMgr->AddLogWriter(g_FrameworkLoggerId, &m_capture));
    }

    void TearDown() override {
        g_FrameworkLogMgr = nullptr;
        g_FrameworkLoggerId = 0;
        LogMgrTest::TearDown();
    }
};

}  // namespace test
