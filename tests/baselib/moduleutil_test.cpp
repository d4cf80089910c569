/*
 * Tests the loading of libraries and the questions about a module's folder, name and version. The
 * counter module shows whether a library was really unloaded: its count begins again at 1 only
 * then, so a library that is still held gives a higher number.
 */
#include "baselib/moduleutil.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <thread>

#include "baselib/wdynamiclibrary.h"
#include "tests/support/paths.h"

namespace VIDIZAVO {
namespace {

namespace fs = std::filesystem;

// A copy in a folder of its own, so that its path differs from the executable's.
std::wstring CopyOfModule() {
    const fs::path copy = fs::absolute("modules") / "counter.v2.lib";
    fs::create_directory(copy.parent_path());
    // The copy is made once and used again by later calls, which may come while it is loaded.
    if (!fs::exists(copy)) fs::copy_file(test::BinDir() / "counter.module", copy);
    return copy.wstring();
}

int CountCalls(const WDynamicLibrary& library) {
    const auto pfnCountCalls = reinterpret_cast<int (*)()>(library.GetProc("CountCalls"));
    // Zero means that the function was not found, since the count itself starts at 1.
    return pfnCountCalls ? pfnCountCalls() : 0;
}

TEST(DynamicLibrary, HoldsItsLibraryUntilFreedOrDestroyed) {
    const std::wstring path = CopyOfModule();
    // The second round starts at 1 only if the destructor let go of the library at the end of the
    // first. The load after Free checks the same for Free.
    for (int nRound = 0; nRound < 2; ++nRound) {
        WDynamicLibrary library;
        EXPECT_FALSE(library.Load(nullptr));
        EXPECT_FALSE(library.Load(L"missing.lib"));

        ASSERT_TRUE(library.Load(path.c_str()));
        EXPECT_EQ(CountCalls(library), 1);
        EXPECT_EQ(CountCalls(library), 2);
        EXPECT_EQ(library.GetProc("Missing"), nullptr);

        library.Free();
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(CountCalls(library), 0);

        ASSERT_TRUE(library.Load(path.c_str()));
        EXPECT_EQ(CountCalls(library), 1);
    }
}

TEST(ModuleUtil, GivesFolderAndNameOfAModule) {
    const HMODULE hModule = LoadLibraryW(CopyOfModule().c_str());
    ASSERT_NE(hModule, nullptr);
    const std::wstring folder = (fs::absolute("modules") / "").wstring();

    const wchar_t* pszHostFolder = GetModulePath(nullptr);
    // The pointer for the host's folder is already held here. It must still give that folder after
    // another thread has asked about another module.
    std::thread([&] { EXPECT_EQ(GetModulePath(hModule), folder); }).join();
    EXPECT_EQ(pszHostFolder, (fs::current_path() / "").wstring());

    wchar_t szText[MAX_PATH] = L"before";
    // The size is one short, with no room for the terminating null. The same goes for the 10
    // below, as counter.v2 has 10 characters. Both calls must leave the text alone.
    EXPECT_EQ(GetModulePathBuf(hModule, szText, folder.size()), 0);
    EXPECT_FALSE(GetModuleName(hModule, szText, 10));
    EXPECT_STREQ(szText, L"before");
    EXPECT_EQ(GetModulePathBuf(hModule, szText, folder.size() + 1),
              static_cast<int>(folder.size()));
    EXPECT_EQ(szText, folder);
    // Only the last extension is cut off: counter.v2.lib gives counter.v2.
    EXPECT_TRUE(GetModuleName(hModule, szText, 11));
    EXPECT_STREQ(szText, L"counter.v2");
    FreeLibrary(hModule);
}

TEST(ModuleUtil, ReadsAVersionBlockWhereThereIsOne) {
    EXPECT_EQ(GetFileVersionString(CopyOfModule().c_str(), L"FileVersion"), nullptr);
    EXPECT_EQ(GetFileVersionString(L"version.dll", L"NoSuchValue"), nullptr);
    // Where version.dll cannot be loaded, the rest is passed over. Its version differs between
    // systems, so only the first digit is checked.
    if (WDynamicLibrary().Load(L"version.dll")) {
        const wchar_t* pszVersion = GetFileVersionString(L"version.dll", L"FileVersion");
        ASSERT_NE(pszVersion, nullptr);
        EXPECT_TRUE(std::iswdigit(pszVersion[0])) << pszVersion;
    }
}

}  // namespace
}  // namespace VIDIZAVO
