// A host that has only the installed files. It expects the example components in "components".

#include <cstdio>
#include <string_view>

#include "greeter/greeter.h"
#include "kestrum/kestrum.h"

namespace {

int Fail(const char* pszStep) {
    std::fprintf(stderr, "Failed to %s.\n", pszStep);
    return 1;
}

bool Greets(const HostEntryTable& host) {
    const auto pFactory = QueryRef<IComponentFactory>(host, IID_IComponentFactory);
    RefPtr<IGreeter> pGreeter;
    return pFactory &&
           pFactory->CreateComponent(CLSID_Greeter, IID_IGreeter, nullptr,
                                     pGreeter.ReceiveVoid()) == S_OK &&
           std::string_view(pGreeter->Greet()) == "Hello";
}

}  // namespace

int main() {
    const HMODULE hLibrary = LoadLibraryW(platform::kKestrumLibrary);
    if (!hLibrary) return Fail("load the library");
    const auto pfnEntry = FindExport<HostEntryFunction>(hLibrary, "PVDll");
    HostEntryTable host;
    if (!pfnEntry || FAILED(pfnEntry(&host))) return Fail("fill the entry table");

    const bool bGreeted =
        SUCCEEDED(host.InitFrameWork(FALSE, L"components", nullptr, nullptr, 0)) && Greets(host);
    host.ReleaseFrameWork();
    FreeLibrary(hLibrary);
    return bGreeted ? 0 : Fail("use the example component");
}
