// A simpler way to log beside the log centre: loggers that write at once, on the caller's thread.
// Their levels run the other way: a message is written when its level is at most the logger's.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/kernel.h"

inline constexpr IID IID_IWLogAllocator = {
    0x19B9932D, 0x1068, 0x4ADD, {0xA6, 0x42, 0x0B, 0x95, 0xEB, 0xF3, 0x38, 0xA9}};

enum WLogOutput : uint32_t {
    WLOG_OUTPUT_DEBUGGER = 0x1,
    WLOG_OUTPUT_FILE = 0x2,
    WLOG_OUTPUT_CONSOLE = 0x4,
};

// Thread-safe. Lives until the framework is released, whatever its count says.
class IWLog : public IUnknown {
public:
    virtual HRESULT SetLevel(int32_t nLevel) = 0;
    virtual HRESULT SetOutput(uint32_t dwOutput) = 0;
    virtual int32_t GetLevel() = 0;
    // The mask that the logger was created with.
    virtual uint32_t GetOutput() = 0;
    virtual const wchar_t* GetName() = 0;

    // E_FAIL above the logger's level. Texts are cut at 4094 characters.
    virtual HRESULT LogW(int32_t nLevel, const wchar_t* pszFormat, ...) = 0;
    virtual HRESULT Log(int32_t nLevel, const char* pszFormat, ...) = 0;
    virtual HRESULT LogVW(int32_t nLevel, const wchar_t* pszFormat, va_list args) = 0;
    virtual HRESULT LogV(int32_t nLevel, const char* pszFormat, va_list args) = 0;

    // Written whatever the level.
    virtual HRESULT PrintW(const wchar_t* pszFormat, ...) = 0;
    virtual HRESULT Print(const char* pszFormat, ...) = 0;
    virtual HRESULT PrintVW(const wchar_t* pszFormat, va_list args) = 0;
    virtual HRESULT PrintV(const char* pszFormat, va_list args) = 0;
};

// Thread-safe.
class IWLogAllocator : public IUnknown {
public:
    // CreateLogger, scrambled on a client.
    virtual HRESULT CreateLoggerDefault(const wchar_t* pszName, int32_t nLevel, uint32_t dwOutput,
                                        IWLog** ppLog) = 0;
    // A name that is known gives that logger, unchanged. A level that "LogConfig.xml" gives for
    // exactly this name wins over nLevel.
    virtual HRESULT CreateLogger(const wchar_t* pszName, int32_t nLevel, uint32_t dwOutput,
                                 BOOL bScramble, IWLog** ppLog) = 0;
    // 0 or less keeps everything.
    virtual HRESULT SetLogKeepDays(int32_t nDays) = 0;
    virtual HRESULT SetLogLevelByName(const wchar_t* pszName, int32_t nLevel) = 0;
};
