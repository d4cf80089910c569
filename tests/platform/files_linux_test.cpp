#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kernel.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

TEST(FilesOnLinux, LinksAreReportedAndRemovedAsLinks) {
    test::WriteWholeFile("target/file");
    fs::create_symlink("target", "tofolder");
    fs::create_symlink("target/file", "tofile");
    fs::create_symlink("nowhere", "dangling");

    WIN32_FIND_DATAW data;
    ASSERT_TRUE(FindClose(FindFirstFileW(L"tofolder", &data)));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(L"tofolder\\"), data.dwFileAttributes);
    EXPECT_TRUE(RemoveDirectoryW(L"tofolder/"));
    for (const wchar_t* pszLink : {L"tofile", L"dangling"}) {
        EXPECT_EQ(GetFileAttributesW(pszLink),
                  FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE);
        EXPECT_TRUE(DeleteFileW(pszLink));
    }
    EXPECT_TRUE(fs::exists("target/file"));
}

TEST(FilesOnLinux, AListedNameNamesThatVeryEntry) {
    test::WriteWholeFile("outside");
    for (const std::string name : {"..\\outside", "latin\xE9"}) {
        test::WriteWholeFile("odd/" + name);
        WIN32_FIND_DATAW data;
        ASSERT_TRUE(FindClose(FindFirstFileW(L"odd/???*", &data)));
        EXPECT_TRUE(DeleteFileW((std::wstring(L"odd/") + data.cFileName).c_str()));
        EXPECT_TRUE(fs::is_empty("odd"));
    }
    EXPECT_TRUE(fs::exists("outside"));
}

TEST(FilesOnLinux, AFullDiskFailsTheWriteAndNoChildInheritsTheFile) {
    HANDLE hFile = CreateFileW(L"/dev/full", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD dwWritten = 1;
    EXPECT_FALSE(WriteFile(hFile, "a", 1, &dwWritten, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(dwWritten, 0u);
    EXPECT_EQ(std::system("ls -l /proc/self/fd > inherited"), 0);
    EXPECT_EQ(test::ReadWholeFile("inherited").find("/dev/full"), std::string::npos);
    EXPECT_TRUE(CloseHandle(hFile));
}

}  // namespace
