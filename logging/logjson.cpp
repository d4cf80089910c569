#include "logging/logjson.h"

namespace Palvane {
namespace {

constexpr int kMaxDecimalPlaces = 3;

}  // namespace

LogJson::LogJson() : m_writer(m_buffer) {
    m_writer.SetMaxDecimalPlaces(kMaxDecimalPlaces);
}

bool LogJson::Add(const char* pszKey, const char* pszValue) {
    return pszValue && AddKey(pszKey) && m_writer.String(pszValue);
}

bool LogJson::Add(const char* pszKey, int nValue) {
    return AddKey(pszKey) && m_writer.Int(nValue);
}

bool LogJson::AddKey(const char* pszKey) {
    return pszKey && m_writer.ExpectsKey() && m_writer.Key(pszKey);
}

bool LogJson::CheckedWriter::ExpectsKey() const {
    if (level_stack_.Empty()) return false;
    // Keys and values are counted alike.
    const Level& innermost = *level_stack_.Top<Level>();
    return !innermost.inArray && innermost.valueCount % 2 == 0;
}

}  // namespace Palvane
