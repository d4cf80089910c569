#include <bit>
#include <chrono>
#include <filesystem>

#include "tests/platform/kernelhelpers.h"
#include "tests/support/files.h"

namespace test {
namespace {

HANDLE Watch(const wchar_t* pszFolder) {
    return FindFirstChangeNotificationW(pszFolder, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
}

TEST(ChangeNotification, IsSignalledFromAWriteUntilTheNextCall) {
    WriteWholeFile("watched/file");
    WriteWholeFile("watched/sub/file");
    EXPECT_EQ(Watch(L"missing"), INVALID_HANDLE_VALUE);
    HANDLE hChange = Watch(L"watched\\");
    ASSERT_NE(hChange, INVALID_HANDLE_VALUE);
    WriteWholeFile("watched/sub/file", "elsewhere");
    EXPECT_FALSE(IsSignalled(hChange));

    for (int nRound = 0; nRound < 2; ++nRound) {
        const Thread thread([&] { return WaitForSingleObject(hChange, kPatienceMs); });
        // Appended, so that it is one write.
        std::ofstream("watched/file", std::ios::app) << "text";
        EXPECT_EQ(thread.Result(), WAIT_OBJECT_0);
        EXPECT_TRUE(IsSignalled(hChange));
        EXPECT_TRUE(FindNextChangeNotification(hChange));
        EXPECT_FALSE(IsSignalled(hChange));
    }
    EXPECT_TRUE(FindCloseChangeNotification(hChange));
}

TEST(ChangeNotification, AttributesHoldTheLastWriteTime) {
    constexpr uint64_t kUnitsPerHour = 36'000'000'000;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_EQ(ErrorOf(GetFileAttributesExW(L"dated", GetFileExInfoStandard, &data)),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    WriteWholeFile("dated");
    const auto start = std::filesystem::last_write_time("dated");
    const auto dateBack = [&](int nHours) {
        std::filesystem::last_write_time("dated", start - std::chrono::hours(nHours));
        EXPECT_TRUE(GetFileAttributesExW(L"dated", GetFileExInfoStandard, &data));
        return std::bit_cast<uint64_t>(data.ftLastWriteTime);
    };
    const uint64_t nLater = dateBack(1);
    EXPECT_EQ(nLater - dateBack(2), kUnitsPerHour);
}

}  // namespace
}  // namespace test
