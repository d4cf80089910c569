#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <bit>
#include <ctime>
#include <set>

#include "platform/console.h"
#include "platform/kernel.h"
#include "tests/platform/kernelhelpers.h"

namespace {

using test::ErrorOf;
using test::ReadWholeFile;
using test::WriteWholeFile;
using Names = std::set<std::wstring>;

HANDLE Create(const wchar_t* pszPath, DWORD dwDisposition) {
    return CreateFileW(pszPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, dwDisposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD ErrorOf(HANDLE hResult) {
    return ErrorOf(hResult != INVALID_HANDLE_VALUE);
}

Names List(const wchar_t* pszPattern) {
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW(pszPattern, &data);
    if (hFind == INVALID_HANDLE_VALUE) return {};
    Names names = {data.cFileName};
    while (FindNextFileW(hFind, &data)) {
        names.insert(data.cFileName);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(hFind));
    return names;
}

TEST(Files, AreCreatedWrittenMovedAndDeleted) {
    EXPECT_EQ(ErrorOf(Create(L"d\\a", CREATE_NEW)), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ErrorOf(CreateDirectoryW(L"d/e/", nullptr)), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(CreateDirectoryW(L"d\\", nullptr));
    EXPECT_EQ(ErrorOf(CreateDirectoryW(L"d", nullptr)), ERROR_ALREADY_EXISTS);

    WriteWholeFile("d/a", "earlier");
    EXPECT_EQ(ErrorOf(Create(L"d\\a", CREATE_NEW)), ERROR_FILE_EXISTS);
    HANDLE hFile = Create(L"d\\a", CREATE_ALWAYS);
    DWORD dwWritten = 0;
    EXPECT_TRUE(WriteFile(hFile, "a\n", 2, &dwWritten, nullptr));
    EXPECT_TRUE(WriteFile(hFile, "b", 1, &dwWritten, nullptr));
    EXPECT_EQ(dwWritten, 1u);
    EXPECT_TRUE(FlushFileBuffers(hFile));
    EXPECT_EQ(ReadWholeFile("d/a"), "a\nb");
    EXPECT_TRUE(CloseHandle(hFile));
    EXPECT_EQ(ErrorOf(WriteFile(hFile, "c", 1, &dwWritten, nullptr)), ERROR_INVALID_HANDLE);

    WriteWholeFile("d/b", "kept");
    EXPECT_EQ(ErrorOf(MoveFileW(L"d/a", L"d/b")), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadWholeFile("d/b"), "kept");
    EXPECT_TRUE(DeleteFileW(L"d/b"));
    EXPECT_EQ(ErrorOf(DeleteFileW(L"d/b")), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(MoveFileW(L"d/a", L"d/b"));
    EXPECT_EQ(GetFileAttributesW(L"d/a"), INVALID_FILE_ATTRIBUTES);

    namespace fs = std::filesystem;
    fs::permissions("d/b", fs::perms::owner_read);
    EXPECT_EQ(GetFileAttributesW(L"d/b"), DWORD{FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(ErrorOf(DeleteFileW(L"d/b")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ErrorOf(RemoveDirectoryW(L"d")), ERROR_DIR_NOT_EMPTY);
    fs::permissions("d/b", fs::perms::owner_all);
    EXPECT_TRUE(DeleteFileW(L"d/b"));
    EXPECT_TRUE(RemoveDirectoryW(L"d\\"));
}

TEST(Files, AreListedByPattern) {
    for (const char* pszPath : {"d/a.so", "d/b.so.so", "d/c.so.1", "d/[x]", "d/sub/inner.so"}) {
        WriteWholeFile(pszPath);
    }
    ASSERT_TRUE(CloseHandle(Create(L"d/\u4e2d", CREATE_NEW)));

    EXPECT_EQ(List(L"d\\*.*"),
              (Names{L".", L"..", L"a.so", L"b.so.so", L"c.so.1", L"[x]", L"sub", L"\u4e2d"}));
    EXPECT_EQ(List(L"d/*.so"), (Names{L"a.so", L"b.so.so"}));
    EXPECT_EQ(List(L"d/?.so"), Names{L"a.so"});
    EXPECT_EQ(List(L"d/[x]"), Names{L"[x]"});

    WIN32_FIND_DATAW data;
    EXPECT_EQ(ErrorOf(FindFirstFileW(L"d/*.none", &data)), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ErrorOf(FindFirstFileW(L"none/*", &data)), ERROR_PATH_NOT_FOUND);

    ASSERT_TRUE(FindClose(FindFirstFileW(L"d", &data)));
    EXPECT_EQ(data.dwFileAttributes, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    ASSERT_TRUE(FindClose(FindFirstFileW(L"d/a.so", &data)));
    EXPECT_EQ(data.dwFileAttributes, DWORD{FILE_ATTRIBUTE_ARCHIVE});

    constexpr SYSTEMTIME kUnixEpoch = {1970, 1, 4, 1, 0, 0, 0, 0};
    constexpr int64_t kUnitsPerSecond = 10'000'000;
    constexpr double kToleranceSeconds = 600;
    FILETIME epoch;
    ASSERT_TRUE(SystemTimeToFileTime(&kUnixEpoch, &epoch));
    const int64_t nCreated =
        (std::bit_cast<int64_t>(data.ftCreationTime) - std::bit_cast<int64_t>(epoch)) /
        kUnitsPerSecond;
    EXPECT_NEAR(nCreated, std::time(nullptr), kToleranceSeconds);
}

TEST(Console, GetsTheBytesUnchangedAndNoDebuggerOutput) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    platform::WriteToConsole(std::string_view("shown, not this", 5));
    OutputDebugStringA("for a debugger");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown");
}

}  // namespace
