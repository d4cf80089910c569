#pragma once

namespace platform {

// The file that a host loads.
#if defined(_WIN64)
inline constexpr wchar_t kKestrumLibrary[] = L"Kestrum64.Dll";
#elif defined(_WIN32)
inline constexpr wchar_t kKestrumLibrary[] = L"Kestrum32.Dll";
#else
inline constexpr wchar_t kKestrumLibrary[] = L"libKestrum.so";
#endif

}  // namespace platform
