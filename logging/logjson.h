#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "kestrum/logging.h"

namespace Palvane {

// Builds one JSON text, with at most three decimal places to a number. The user opens and closes
// the object through GetWriter. Not thread-safe.
class LogJson final : public IPrintableObject {
public:
    using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

    LogJson();

    // False, with nothing written, for a null text and where no member of an object can stand.
    bool Add(const char* pszKey, const char* pszValue);
    bool Add(const char* pszKey, int nValue);

    // What has been written so far: open objects stay open.
    const char* Print() const override { return m_buffer.GetString(); }

    Writer& GetWriter() { return m_writer; }

private:
    // RapidJSON meets a misplaced key with an assertion or a broken text, so we look first.
    class CheckedWriter : public Writer {
    public:
        using Writer::Writer;

        bool ExpectsKey() const;
    };

    bool AddKey(const char* pszKey);

    rapidjson::StringBuffer m_buffer;
    CheckedWriter m_writer;
};

}  // namespace Palvane
