#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>

#include "baselib/textutil.h"
#include "baselib/whandle.h"
#include "logging/logmgr.h"
#include "tests/support/logcapture.h"

namespace test {

inline Palvane::LogConfig MakeConfig(std::string_view name, uint32_t dwWriterMask = 0,
                                     std::string_view directory = "logs/") {
    Palvane::LogConfig config;
    VIDIZAVO::CopyText(name, config.szName, sizeof(config.szName));
    VIDIZAVO::CopyText(directory, config.szDirectory, sizeof(config.szDirectory));
    config.dwWriterMask = dwWriterMask;
    return config;
}

// Holds up its logger's thread in the first line, until it is opened.
class GatedCapture : public LogCapture {
public:
    int Write(const char* pszText, uint32_t dwLength, int nLevel) override {
        m_reached.Set();
        if (!m_bOpen) m_opened.Wait(2 * kPatienceMs);
        m_bOpen = true;
        return LogCapture::Write(pszText, dwLength, nLevel);
    }

    [[nodiscard]] bool WaitUntilReached() { return m_reached.Wait(kPatienceMs); }
    void Open() { m_opened.Set(); }

private:
    VIDIZAVO::WEvent m_reached{VIDIZAVO::WEvent::kManualReset};
    VIDIZAVO::WEvent m_opened{VIDIZAVO::WEvent::kManualReset};
    std::atomic<bool> m_bOpen = false;
};

class LogMgrTest : public testing::Test {
protected:
    void TearDown() override {
        m_gate.Open();
        Palvane::ReleaseLogMgr();
    }

    int Create(std::string_view name, uint32_t dwWriterMask = 0,
               std::string_view directory = "logs/") {
        const Palvane::LogConfig config = MakeConfig(name, dwWriterMask, directory);
        return m_pMgr->CreateLogger(&config, Palvane::LOG_LEVEL_INFO);
    }

    void Write(int nId, std::string_view text, int nLevel = Palvane::LOG_LEVEL_INFO) {
        m_pMgr->WriteLog(nId, text.data(), static_cast<uint32_t>(text.size()), nLevel);
    }

    Palvane::ILogMgr* const m_pMgr = Palvane::CreateLogMgr();
    LogCapture m_capture;
    GatedCapture m_gate;
};

}  // namespace test
