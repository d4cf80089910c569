// Stream insertion into a log line, for callers of ILogMessage::GetStream.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace Palvane {

// The bytes of a line in the making.
struct LogLine {
    static constexpr size_t kBufferSize = 4096;
    // The rest of the buffer is kept for CR, LF and the terminator.
    static constexpr size_t kCapacity = kBufferSize - 3;

    // Drops what does not fit.
    void Append(std::string_view text) {
        nLength += text.copy(buffer + nLength, kCapacity - nLength);
    }

    size_t nLength = 0;
    char buffer[kBufferSize];
};

// Keeps nothing back, so insertions and formatted text stay in order. It never fails: a full line
// drops the characters.
class LogStreamBuf : public std::streambuf {
public:
    explicit LogStreamBuf(LogLine& line) : m_line(line) {}

protected:
    std::streamsize xsputn(const char* pText, std::streamsize nCount) override {
        m_line.Append({pText, static_cast<size_t>(nCount)});
        return nCount;
    }

    int_type overflow(int_type nCharacter) override {
        const char ch = traits_type::to_char_type(nCharacter);
        if (nCharacter != traits_type::eof()) m_line.Append({&ch, 1});
        return traits_type::not_eof(nCharacter);
    }

private:
    LogLine& m_line;
};

// Its fill character is '0'. The line must outlive it.
class LogStream : public std::ostream {
public:
    explicit LogStream(LogLine& line) : std::ostream(nullptr), m_buffer(line) {
        rdbuf(&m_buffer);
        fill('0');
    }

private:
    LogStreamBuf m_buffer;
};

}  // namespace Palvane
