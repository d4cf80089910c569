#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "sessionmanager/dns/dnsmessage.h"

// The DNS client's answers, one for each question. Times are in seconds. Not thread-safe.
class DnsCache {
public:
    static constexpr size_t kMaxAnswers = 9999;

    // Null when there is none or it has expired. Valid until the next call.
    const std::vector<uint8_t>* DnsFindCachedAnswer(const DnsQuestion& question, int64_t nNow);

    // An answer without data does not displace one with data. When the cache is full, the answer
    // that has gone unused for longest makes room.
    void Store(const DnsQuestion& question, const std::vector<uint8_t>& data, int64_t nExpiry);

    void DropExpired(int64_t nNow);

private:
    struct Answer {
        DnsQuestion question;
        std::vector<uint8_t> data;
        int64_t nExpiry = 0;
    };

    using Answers = std::list<Answer>;

    void Drop(Answers::iterator answer);

    Answers m_answers;  // the last used last
    std::map<DnsQuestion, Answers::iterator> m_index;
};
