#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "baselib/logoutputs.h"
#include "baselib/wlock.h"
#include "kestrum/frameunknown.h"
#include "kestrum/logallocator.h"

// The name in the ANSI code page; nothing when that is too long for a line's prefix.
std::optional<std::string> NarrowLoggerName(const wchar_t* pszName);

// A logger of the log allocator, which owns it: releasing the last reference does not end it.
class WLogger final : public IWLog, public FRAMEWORKSDK::CFrameUnknown {
public:
    static constexpr size_t kMaxTextLength = 4094;

    // The root holds the dated folders.
    WLogger(const wchar_t* pszName, int32_t nLevel, uint32_t dwOutput, bool bScramble,
            const std::wstring& root);

    KESTRUM_DELEGATE_IUNKNOWN
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override { return DropReference(); }

    HRESULT SetLevel(int32_t nLevel) override;
    HRESULT SetOutput(uint32_t dwOutput) override;
    int32_t GetLevel() override { return m_nLevel; }
    uint32_t GetOutput() override { return m_dwCreationOutput; }
    const wchar_t* GetName() override { return m_name.c_str(); }

    HRESULT LogW(int32_t nLevel, const wchar_t* pszFormat, ...) override;
    HRESULT Log(int32_t nLevel, const char* pszFormat, ...) override;
    HRESULT LogVW(int32_t nLevel, const wchar_t* pszFormat, va_list args) override;
    HRESULT LogV(int32_t nLevel, const char* pszFormat, va_list args) override;
    HRESULT PrintW(const wchar_t* pszFormat, ...) override;
    HRESULT Print(const char* pszFormat, ...) override;
    HRESULT PrintVW(const wchar_t* pszFormat, va_list args) override;
    HRESULT PrintV(const char* pszFormat, va_list args) override;

private:
    void ApplyOutput(uint32_t dwOutput);
    template <typename Char>
    HRESULT Write(const Char* pszFormat, va_list args);

    const std::wstring m_name;
    const std::string m_prefix;
    const uint32_t m_dwCreationOutput;
    std::atomic<int32_t> m_nLevel;

    VIDIZAVO::WLock m_lock;
    VIDIZAVO::LogOutputs m_outputs;  // Guarded by m_lock.
};
