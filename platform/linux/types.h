// The basic Windows types, with the widths that they have there.
#pragma once

#include <cstddef>
#include <cstdint>

#define PLATFORM_API __attribute__((visibility("default")))

// Before a function that GetProcAddress is to find under its plain name.
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// There is one calling convention on x86-64.
#define WINAPI
#define CALLBACK

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using ULONG = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

#ifndef TRUE
// A header that has defined TRUE before is expected to have defined FALSE too.
#define TRUE 1
#define FALSE 0
#endif

using HANDLE = void*;
using HMODULE = struct OpaqueModule*;
using HINSTANCE = HMODULE;
using HWND = struct OpaqueWindow*;

// A macro, because a reinterpret_cast is not allowed in a constant expression. It is not null, so
// a test for null does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(intptr_t{-1}))

inline constexpr int MAX_PATH = 260;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    bool operator==(const GUID&) const = default;
};

// Units of 100 ns since 1601-01-01 00:00 UTC.
struct FILETIME {
    // The time is high << 32 | low. The struct is aligned to 4 bytes only, so combine the halves
    // rather than read them through a 64-bit pointer.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1 is January
    WORD wDayOfWeek;  // 0 is Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
// Counts as success, so SUCCEEDED does not tell it from S_OK; compare the value where the
// difference matters.
inline constexpr HRESULT S_FALSE = 1;
// The failure codes have the top bit set. The cast to a signed 32-bit type makes them negative,
// which is all that FAILED looks at.
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}

constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
