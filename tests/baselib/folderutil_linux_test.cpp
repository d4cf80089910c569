/*
 * Checks on Linux that deleting a folder does not reach beyond it through links or odd names, and
 * that hidden folders are left alone. Each test gets a fresh doomed folder beside precious, and
 * TearDown fails if the file in precious is gone.
 */
#include "baselib/folderutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace VIDIZAVO {
namespace {

namespace fs = std::filesystem;

class FolderBesideAnother : public testing::Test {
protected:
    void SetUp() override {
        fs::remove_all("doomed");
        fs::create_directories("doomed/sub");
        fs::create_directory("precious");
        std::ofstream("precious/file") << "x";
    }

    void TearDown() override { EXPECT_TRUE(fs::exists("precious/file")); }
};

TEST_F(FolderBesideAnother, LinksAreRemovedAndNeverFollowed) {
    fs::create_symlink("../../precious", "doomed/sub/folder");
    fs::create_symlink("../precious/file", "doomed/file");
    fs::create_symlink("nowhere", "doomed/dangling");
    EXPECT_TRUE(DeleteDirectory(L"doomed"));

    // With a separator at the end, Linux takes the name for the folder behind the link, so these
    // forms could reach precious.
    for (const wchar_t* pszLink : {L"link", L"link/", L"link\\/"}) {
        fs::create_symlink("precious", "link");
        EXPECT_TRUE(DeleteDirectory(pszLink));
        EXPECT_FALSE(fs::is_symlink("link"));
    }
}

TEST_F(FolderBesideAnother, ANameWithBackslashesIsNotTakenForAPath) {
    // Read as a path, this name would lead to precious/file, and TearDown would notice the loss.
    std::ofstream("doomed/..\\precious\\file") << "x";
    EXPECT_TRUE(DeleteDirectory(L"doomed"));
}

TEST_F(FolderBesideAnother, HiddenFoldersAreNeitherListedNorEntered) {
    fs::create_directories("doomed/.hidden/inner");
    EXPECT_EQ(ListSubFolders(L"doomed"), std::vector<std::wstring>{L"sub"});
    EXPECT_FALSE(DeleteDirectory(L"doomed"));
    EXPECT_TRUE(fs::exists("doomed/.hidden/inner"));
}

}  // namespace
}  // namespace VIDIZAVO
