#include <gtest/gtest.h>

#include "platform/path.h"
#include "tests/support/files.h"
#include "tests/support/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

TEST(Modules, AreLoadedSearchedAndNamed) {
    const std::wstring name = std::wstring(L"samplemodule") + kLibrarySuffix;
    fs::create_directory("lib");
    fs::copy_file(test::BinDir() / name, fs::path("lib") / name);

    HMODULE hModule = LoadLibraryW((L"lib\\" + name).c_str());
    ASSERT_NE(hModule, nullptr);
    auto* pSymbol = reinterpret_cast<void*>(GetProcAddress(hModule, "ParseNumber"));
    ASSERT_NE(pSymbol, nullptr);
    EXPECT_EQ(reinterpret_cast<long (*)(const char*)>(pSymbol)("42"), 42);
    EXPECT_EQ(ModuleAt(pSymbol), hModule);
    EXPECT_EQ(ModuleAt(&hModule), nullptr);
    EXPECT_EQ(GetProcAddress(hModule, "strtol"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    const fs::path home = fs::current_path();
    EXPECT_FALSE(SetCurrentDirectoryW(L"missing"));
    ASSERT_TRUE(SetCurrentDirectoryW(L"lib\\"));
    EXPECT_EQ(fs::path(AbsolutePath(L"new\\file")), home / "lib" / "new" / "file");
    EXPECT_EQ(fs::path(ModuleFileName(hModule)), home / "lib" / name);
    fs::current_path(home);
    EXPECT_TRUE(FreeLibrary(hModule));

    const std::wstring program = ModuleFileName(nullptr);
    EXPECT_EQ(fs::path(program).parent_path(), home);
    wchar_t szCut[4];
    EXPECT_EQ(GetModuleFileNameW(nullptr, szCut, std::size(szCut)), std::size(szCut));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    EXPECT_EQ(LoadLibraryW(L"lib/missing.lib"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    test::WriteWholeFile("lib/text.lib", "no library");
    EXPECT_EQ(LoadLibraryW(L"lib/text.lib"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(LoadLibraryW(L""), nullptr);
}

}  // namespace
