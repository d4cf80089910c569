#include "platform/thread.h"

#include <optional>

#include "platform/text.h"

namespace platform {
namespace {

// Never freed: the entries are used for as long as the process runs.
HMODULE KernelModule() {
    static const HMODULE hModule = LoadLibraryW(L"Kernel32.dll");
    return hModule;
}

template <typename Function>
Function FindKernelEntry(const char* pszName) {
    if (!KernelModule()) return nullptr;
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(KernelModule(), pszName)));
}

std::optional<SlimLockApi> LookUpSlimLockApi() {
    const auto find = FindKernelEntry<SlimLockApi::Operation>;
    const SlimLockApi api = {
        .Initialize = find("InitializeSRWLock"),
        .AcquireExclusive = find("AcquireSRWLockExclusive"),
        .ReleaseExclusive = find("ReleaseSRWLockExclusive"),
        .AcquireShared = find("AcquireSRWLockShared"),
        .ReleaseShared = find("ReleaseSRWLockShared"),
    };
    const bool bComplete = api.Initialize && api.AcquireExclusive && api.ReleaseExclusive &&
                           api.AcquireShared && api.ReleaseShared;
    return bComplete ? std::optional(api) : std::nullopt;
}

}  // namespace

void SetCurrentThreadName(const char* pszName) {
    // Before Windows 10 the entry is missing, and the thread stays unnamed.
    using Describe = HRESULT(WINAPI*)(HANDLE, const wchar_t*);
    static const auto pfnDescribe = FindKernelEntry<Describe>("SetThreadDescription");
    if (pfnDescribe) pfnDescribe(GetCurrentThread(), AnsiToWide(pszName).c_str());
}

HWND CreateMessageWindow() {
    // A class of the system's, so that no window procedure lies in a library that may be unloaded.
    return CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
}

const SlimLockApi* FindSlimLockApi() {
    static const std::optional<SlimLockApi> api = LookUpSlimLockApi();
    return api ? &*api : nullptr;
}

}  // namespace platform
