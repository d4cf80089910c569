#include "sessionmanager/dns/dnscache.h"

const std::vector<uint8_t>* DnsCache::DnsFindCachedAnswer(const DnsQuestion& question,
                                                          int64_t nNow) {
    const auto found = m_index.find(question);
    if (found == m_index.end()) return nullptr;
    const auto answer = found->second;
    if (answer->nExpiry < nNow) {
        Drop(answer);
        return nullptr;
    }
    m_answers.splice(m_answers.end(), m_answers, answer);
    return &answer->data;
}

void DnsCache::Store(const DnsQuestion& question, const std::vector<uint8_t>& data,
                     int64_t nExpiry) {
    if (const auto found = m_index.find(question); found != m_index.end()) {
        if (data.empty() && !found->second->data.empty()) return;
        Drop(found->second);
    }
    // Joins the list last, so that a lack of memory leaves list and index alike.
    Answers added{{question, data, nExpiry}};
    m_index.emplace(question, added.begin());
    m_answers.splice(m_answers.end(), added);
    if (m_answers.size() > kMaxAnswers) Drop(m_answers.begin());
}

void DnsCache::DropExpired(int64_t nNow) {
    for (auto next = m_answers.begin(); next != m_answers.end();) {
        const auto answer = next++;
        if (answer->nExpiry < nNow) Drop(answer);
    }
}

void DnsCache::Drop(Answers::iterator answer) {
    m_index.erase(answer->question);
    m_answers.erase(answer);
}
