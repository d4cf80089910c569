#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/logging.h"
#include "tests/support/wait.h"

namespace test {

// A log writer that keeps its lines. Safe from any thread, so several loggers may share one.
// Remove it from its loggers, or end them, before it ends.
class LogCapture : public Palvane::ILogWriter {
public:
    int Write(const char* pszText, uint32_t dwLength, int /*nLevel*/) override {
        const std::lock_guard lock(m_lock);
        m_lines.emplace_back(pszText, dwLength);
        return static_cast<int>(dwLength);
    }

    void Flush() override {
        const std::lock_guard lock(m_lock);
        ++m_nFlushes;
    }

    // As they were written, with header and line end.
    std::vector<std::string> Lines() const {
        const std::lock_guard lock(m_lock);
        return m_lines;
    }

    // The number of lines so far that contain the text.
    size_t Count(std::string_view text) const {
        const std::lock_guard lock(m_lock);
        return std::ranges::count_if(m_lines, [text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // Until that many lines, earlier ones included, contain the text.
    [[nodiscard]] bool WaitFor(std::string_view text, size_t nCount = 1) const {
        return WaitUntil([&] { return Count(text) >= nCount; });
    }

    int Flushes() const {
        const std::lock_guard lock(m_lock);
        return m_nFlushes;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;  // Guarded by m_lock.
    int m_nFlushes = 0;                // Guarded by m_lock.
};

}  // namespace test
