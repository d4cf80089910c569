/*
 * Starts a thread that keeps the module of its body loaded until the body has returned.
 * StartDetachedThread takes the module reference and passes it in a heap-allocated Launch; the
 * thread frees the Launch and gives the reference back.
 */
#include "platform/detachedthread.h"

#include <memory>
#include <new>

namespace platform {
namespace {

struct Launch {
    LPTHREAD_START_ROUTINE pfnBody = nullptr;
    void* pArgument = nullptr;
    HMODULE hModule = nullptr;  // a reference, which the thread gives back
};

DWORD WINAPI RunAndReleaseModule(void* pLaunch) {
    // Copied and freed before the body runs, because FreeLibraryAndExitThread never returns and no
    // destructor would run after it.
    const Launch launch = *std::unique_ptr<Launch>(static_cast<Launch*>(pLaunch));
    FreeLibraryAndExitThread(launch.hModule, launch.pfnBody(launch.pArgument));
}

}  // namespace

// The caller owns the returned handle; null means that no thread was started.
HANDLE StartDetachedThread(LPTHREAD_START_ROUTINE pfnBody, void* pArgument) {
    HMODULE hModule = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<const wchar_t*>(pfnBody), &hModule)) {
        return nullptr;
    }
    auto* pLaunch = new (std::nothrow) Launch{pfnBody, pArgument, hModule};
    const HANDLE hThread =
        pLaunch ? CreateThread(nullptr, 0, RunAndReleaseModule, pLaunch, 0, nullptr) : nullptr;
    if (!hThread) {
        delete pLaunch;
        FreeLibrary(hModule);
    }
    return hThread;
}

}  // namespace platform
