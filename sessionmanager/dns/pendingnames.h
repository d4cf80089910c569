#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The names that DNS has not answered yet, and when each is asked for again: four times of the main
// name server and four times of the secondary. Not thread-safe.
class PendingNames {
public:
    static constexpr uint32_t kResendMs = 100;
    static constexpr uint32_t kSendsPerServer = 4;

    struct Resend {
        std::string name;
        bool bSecondary = false;
    };

    // Counts the first send. False when the name is pending already.
    bool Add(const std::string& name, uint32_t dwNow) {
        return m_names.try_emplace(name, Sends{.dwLastTime = dwNow}).second;
    }

    void Remove(const std::string& name) { m_names.erase(name); }

    // Counts them as sent, and gives up those that have had all their sends.
    std::vector<Resend> TakeDue(uint32_t dwNow) {
        std::erase_if(m_names, [](const auto& entry) { return entry.second.dwCount == kAllSends; });
        std::vector<Resend> due;
        for (auto& [name, sends] : m_names) {
            if (dwNow - sends.dwLastTime <= kResendMs) continue;
            due.push_back({name, sends.dwCount >= kSendsPerServer});
            sends = {dwNow, sends.dwCount + 1};
        }
        return due;
    }

private:
    static constexpr uint32_t kAllSends = 2 * kSendsPerServer;

    struct Sends {
        uint32_t dwLastTime = 0;
        uint32_t dwCount = 1;
    };

    std::map<std::string, Sends> m_names;
};
