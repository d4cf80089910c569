/*
 * Resolves paths to absolute ones and finds the module that contains an address.
 */
#include "platform/path.h"

namespace platform {

std::wstring AbsolutePath(const wchar_t* pszPath) {
    for (std::wstring path(MAX_PATH, L'\0');;) {
        // The length when it fits, otherwise the size that is needed.
        const DWORD dwResult =
            GetFullPathNameW(pszPath, static_cast<DWORD>(path.size()), path.data(), nullptr);
        const bool bFitted = dwResult < path.size();
        // If 300 characters are needed, the buffer grows from 260 to 301; the next call returns
        // 299 and the text is trimmed to that. A failure returns 0 and so gives an empty path.
        path.resize(dwResult + (bFitted ? 0 : 1));
        if (bFitted) return path;
    }
}

// The handle is borrowed: no reference is added, so the caller must not free it. Null when no
// module holds the address.
HMODULE ModuleAt(const void* pAddress) {
    HMODULE hModule = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<const wchar_t*>(pAddress), &hModule);
    return hModule;
}

}  // namespace platform
