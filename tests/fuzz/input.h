// What every fuzz target works with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

// Ends the process, which is how libFuzzer learns of a finding.
#define FUZZ_CHECK(condition) ((condition) ? void() : fuzz::Fail(#condition, __FILE__, __LINE__))

namespace fuzz {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

[[noreturn]] inline void Fail(const char* pszCondition, const char* pszFile, int nLine) {
    std::fprintf(stderr, "%s:%d: does not hold: %s\n", pszFile, nLine, pszCondition);
    std::abort();
}

// Hands out bytes from the front. Beyond their end come zeros and empty views.
class Input {
public:
    explicit Input(ByteView bytes) : m_rest(bytes) {}

    bool IsEmpty() const { return m_rest.empty(); }
    ByteView Rest() const { return m_rest; }

    ByteView Take(size_t nCount) {
        const ByteView taken = m_rest.first(std::min(nCount, m_rest.size()));
        m_rest = m_rest.subspan(taken.size());
        return taken;
    }

    uint8_t TakeByte() { return IsEmpty() ? 0 : Take(1).front(); }

private:
    ByteView m_rest;
};

}  // namespace fuzz
