#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/path.h"

namespace {

using namespace platform;
using namespace std::string_literals;

TEST(Text, ConvertsAndReplacesWhatIsInvalid) {
    const std::string utf8 = "a\0\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"s;
    const std::wstring wide = L"a\0\u00e9\u4e2d\U0001F600"s;
    EXPECT_EQ(Utf8ToWide(utf8), wide);
    EXPECT_EQ(WideToUtf8(wide), utf8);
    EXPECT_EQ(AnsiToWide(WideToAnsi(L"caf\u00e9")), L"caf\u00e9");
    EXPECT_EQ(AnsiToWide({}), L"");
    EXPECT_EQ(WideToAnsi({}), "");

    // The systems differ in how many replacements a bad sequence gives.
    for (const std::string bad : {"\x80", "\xFF", "\xE4\xB8", "\xC0\xAF", "\xE0\x80\xAF",
                                  "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        const std::wstring result = Utf8ToWide(bad + "z");
        EXPECT_EQ(result.front(), L'\uFFFD');
        EXPECT_EQ(result.substr(result.find_first_not_of(L'\uFFFD')), L"z");
        EXPECT_EQ(Utf8ToWide(bad).find_first_not_of(L'\uFFFD'), std::wstring::npos);
    }
    EXPECT_EQ(WideToUtf8(std::wstring{0xD800, L'z'}), "\xEF\xBF\xBDz");
}

TEST(Path, SplitsAtEitherSeparator) {
    const struct {
        std::wstring path, folder, name, stem;
    } cases[] = {
        {L"a/b\\c.d.e", L"a/b\\", L"c.d.e", L"c.d"},
        {L"a.x\\b/c", L"a.x\\b/", L"c", L"c"},
        {L"c.d", L"", L"c.d", L"c"},
        {L"a/", L"a/", L"", L""},
        {L"", L"", L"", L""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(WideToUtf8(entry.path));
        EXPECT_EQ(FolderOf(entry.path), entry.folder);
        EXPECT_EQ(FileNameOf(entry.path), entry.name);
        EXPECT_EQ(StemOf(entry.path), entry.stem);
        EXPECT_EQ(WithSeparator(entry.folder), entry.folder);
    }
    EXPECT_EQ(WithSeparator("a"), "a"s + kPathSeparator);
}

}  // namespace
