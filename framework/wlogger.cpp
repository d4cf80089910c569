#include "framework/wlogger.h"

#include <iterator>
#include <type_traits>

#include "baselib/nomemory.h"
#include "baselib/textutil.h"
#include "platform/format.h"
#include "platform/text.h"

using VIDIZAVO::WAutoLock;

static_assert(WLOG_OUTPUT_DEBUGGER == VIDIZAVO::WLOG_MODE_DEBUGGER &&
              WLOG_OUTPUT_FILE == VIDIZAVO::WLOG_MODE_FILE &&
              WLOG_OUTPUT_CONSOLE == VIDIZAVO::WLOG_MODE_CONSOLE);

std::optional<std::string> NarrowLoggerName(const wchar_t* pszName) {
    constexpr int kNameSize = 256;
    char szName[kNameSize];
    if (VIDIZAVO::UnicodeToAnsi(pszName, szName, kNameSize) == 0) return std::nullopt;
    return szName;
}

WLogger::WLogger(const wchar_t* pszName, int32_t nLevel, uint32_t dwOutput, bool bScramble,
                 const std::wstring& root)
    : CFrameUnknown(L"WLogger", nullptr),
      m_name(pszName),
      m_prefix(NarrowLoggerName(pszName).value_or("") + "  :  "),
      m_dwCreationOutput(dwOutput),
      m_nLevel(nLevel),
      m_outputs(bScramble, [this, root](VIDIZAVO::LogFile& file, const SYSTEMTIME& now) {
          return file.OpenDated(root, m_name, now);
      }) {
    ApplyOutput(dwOutput);
}

HRESULT WLogger::SetLevel(int32_t nLevel) {
    m_nLevel = nLevel;
    return S_OK;
}

HRESULT WLogger::SetOutput(uint32_t dwOutput) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        ApplyOutput(dwOutput);
        return S_OK;
    });
}

void WLogger::ApplyOutput(uint32_t dwOutput) {
    WAutoLock lock(&m_lock);
    m_outputs.SetMode(static_cast<int>(dwOutput));
    if ((dwOutput & WLOG_OUTPUT_FILE) && !m_outputs.IsFileOpen()) m_outputs.OpenFile();
}

template <typename Char>
HRESULT WLogger::Write(const Char* pszFormat, va_list args) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!pszFormat) return E_POINTER;
        Char szText[kMaxTextLength + 1];
        platform::FormatV(szText, std::size(szText), pszFormat, args);

        // In one piece, so that a full file never parts a text from its prefix.
        std::string line = m_prefix;
        if constexpr (std::is_same_v<Char, wchar_t>) {
            line += platform::WideToAnsi(szText);
        } else {
            line += szText;
        }
        VIDIZAVO::ExpandFinalLineFeed(line);

        WAutoLock lock(&m_lock);
        m_outputs.WriteMessage(line);
        return S_OK;
    });
}

HRESULT WLogger::LogW(int32_t nLevel, const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const HRESULT hr = LogVW(nLevel, pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::Log(int32_t nLevel, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const HRESULT hr = LogV(nLevel, pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::LogVW(int32_t nLevel, const wchar_t* pszFormat, va_list args) {
    return nLevel > m_nLevel ? E_FAIL : Write(pszFormat, args);
}

HRESULT WLogger::LogV(int32_t nLevel, const char* pszFormat, va_list args) {
    return nLevel > m_nLevel ? E_FAIL : Write(pszFormat, args);
}

HRESULT WLogger::PrintW(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const HRESULT hr = PrintVW(pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::Print(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const HRESULT hr = PrintV(pszFormat, args);
    va_end(args);
    return hr;
}

HRESULT WLogger::PrintVW(const wchar_t* pszFormat, va_list args) {
    return Write(pszFormat, args);
}

HRESULT WLogger::PrintV(const char* pszFormat, va_list args) {
    return Write(pszFormat, args);
}
