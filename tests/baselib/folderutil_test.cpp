/*
 * Tests how folder trees are made, listed and deleted, and how old files are cleared. The tests
 * use real files below the current folder. Since a file's creation time is not set here, the age
 * test reads it from the listing and moves today instead.
 */
#include "baselib/folderutil.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "tests/support/files.h"

namespace VIDIZAVO {
namespace {

namespace fs = std::filesystem;

// Converts to local time first, since near midnight the UTC date can be that of another day.
SYSTEMTIME CreationDateOf(const FolderEntry& entry) {
    FILETIME localTime = {};
    SYSTEMTIME date = {};
    EXPECT_TRUE(FileTimeToLocalFileTime(&entry.creationTime, &localTime));
    EXPECT_TRUE(FileTimeToSystemTime(&localTime, &date));
    return date;
}

TEST(FolderUtil, CreatesListsAndDeletesATree) {
    EXPECT_TRUE(CreateDirectoryTree(L"tree/a\\b/c"));
    EXPECT_TRUE(fs::is_directory("tree/a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree(L"tree/a/"));
    EXPECT_TRUE(CreateDirectoryTree(fs::absolute("tree/d.e").wstring().c_str()));
    test::WriteWholeFile("tree/file");
    test::WriteWholeFile("tree/a/b/file.log");
    EXPECT_FALSE(CreateDirectoryTree(L"tree/file"));
    EXPECT_FALSE(CreateDirectoryTree(L"tree/file/below"));

    // The three entries are a, d.e and file; what lies deeper is not counted.
    EXPECT_EQ(ListFolder(L"tree").size(), 3U);
    EXPECT_THAT(ListSubFolders(L"tree/"), testing::UnorderedElementsAre(L"a", L"d.e"));

    // An empty or null name counts as success, while a plain file or a folder that is already gone
    // counts as failure.
    EXPECT_TRUE(DeleteDirectory(L""));
    EXPECT_TRUE(DeleteDirectory(nullptr));
    EXPECT_FALSE(DeleteDirectory(L"tree/file"));
    EXPECT_TRUE(DeleteDirectory(L"tree/a\\"));
    EXPECT_TRUE(DeleteDirectory(L"tree"));
    EXPECT_FALSE(fs::exists("tree"));
    EXPECT_FALSE(DeleteDirectory(L"tree"));
    EXPECT_TRUE(ListFolder(L"tree").empty());
}

TEST(FolderUtil, DeletionLeavesAReadOnlyFileAndSaysSo) {
    test::WriteWholeFile("kept/sub/locked");
    test::WriteWholeFile("kept/sub/other");
    // On Linux a file's own permissions do not prevent its removal, so there the refusal has to
    // come from DeleteDirectory itself. The other file must still go.
    fs::permissions("kept/sub/locked", fs::perms::owner_read);

    EXPECT_FALSE(DeleteDirectory(L"kept"));
    EXPECT_TRUE(fs::exists("kept/sub/locked"));
    EXPECT_FALSE(fs::exists("kept/sub/other"));
}

TEST(FolderUtil, OldFilesGoByTheCalendar) {
    constexpr uint32_t kDays = 3;
    const struct {
        int nYears, nMonths, nDays;  // how far today is past the creation date
        bool bDeleted;
    } cases[] = {
        {0, 0, 0, false}, {0, 0, 3, false},  {0, 0, 4, true},   {0, 1, -1, true},
        {1, -1, 0, true}, {-1, 1, 9, false}, {0, -1, 9, false},
    };
    // A file may be three days old but not four. The later cases move single fields against each
    // other: 15 May to 14 June is old although the day is smaller, and a today before the creation
    // date deletes nothing.
    for (const auto& [nYears, nMonths, nDays, bDeleted] : cases) {
        for (const char* pszFile : {"old/file", "old/folder/file"}) {
            SCOPED_TRACE(testing::Message() << pszFile << nYears << ' ' << nMonths << ' ' << nDays);
            fs::remove_all("old");
            test::WriteWholeFile(pszFile);
            // For old/folder/file this entry is the folder, so the date is the folder's own. That
            // folder has to disappear as well for the listing to be empty.
            SYSTEMTIME today = CreationDateOf(ListFolder(L"old").at(0));
            today.wYear += nYears;
            today.wMonth += nMonths;
            today.wDay += nDays;

            DeleteOldFiles(L"old", kDays, today);
            EXPECT_EQ(ListFolder(L"old").empty(), bDeleted);
        }
    }
}

}  // namespace
}  // namespace VIDIZAVO
