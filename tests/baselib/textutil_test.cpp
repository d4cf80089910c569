#include "baselib/textutil.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/guidutil.h"
#include "platform/system.h"

namespace VIDIZAVO {
namespace {

template <typename From, typename To>
void ExpectConversion(int (*convert)(const From*, To*, int), const From* pszFrom, const To* pszTo) {
    const std::basic_string<To> converted = pszTo;
    const int nLength = static_cast<int>(converted.size());
    const std::basic_string<To> untouched(nLength + 3, '#');
    std::basic_string<To> buffer = untouched;

    for (const int nTooSmall : {-1, 0, nLength + 1}) {
        EXPECT_EQ(convert(pszFrom, buffer.data(), nTooSmall), 0);
    }
    EXPECT_EQ(convert(nullptr, buffer.data(), nLength + 2), 0);
    EXPECT_EQ(convert(pszFrom, nullptr, nLength + 2), 0);
    EXPECT_EQ(buffer, untouched);

    EXPECT_EQ(convert(pszFrom, buffer.data(), nLength + 2), nLength + 1);
    EXPECT_EQ(buffer, converted + To{} + To{} + To{'#'});
}

TEST(TextUtil, ConversionsNeedRoomForTwoTerminators) {
    ExpectConversion(UnicodeToUTF8, L"", "");
    ExpectConversion(UnicodeToUTF8, L"a\u00E9\U0001F600", "a\u00E9\U0001F600");
    ExpectConversion(UTF8ToUnicode, "a\u00E9\U0001F600", L"a\u00E9\U0001F600");

    // Whatever the ANSI code page makes of the letter, every road must agree.
    char szAnsi[8];
    ASSERT_GT(UnicodeToAnsi(L"a\u00E9", szAnsi, sizeof(szAnsi)), 0);
    ExpectConversion(UnicodeToAnsi, L"abc", "abc");
    ExpectConversion(AnsiToUnicode, szAnsi, L"a\u00E9");
    ExpectConversion(AnsiToUTF8, szAnsi, "a\u00E9");
    ExpectConversion(UTF8ToAnsi, "a\u00E9", szAnsi);
}

TEST(TextUtil, CountsReplacesAndPrints) {
    const std::pair<const char*, int> counts[] = {
        {nullptr, 0}, {"", 0},          {"a\u00E9\u20AC\U0001F600", 4},
        {"a\xF0", 2}, {"\xE2\x82z", 2}, {"\x80\xFF\x80", 3},
    };
    for (const auto& [pszText, nCount] : counts) {
        EXPECT_EQ(UTF8CharCount(pszText), nCount) << testing::PrintToString(pszText);
    }
    EXPECT_EQ(StrLenW(L"a\u20ACc"), 3);

    char szNarrow[] = "/a/b/";
    ReplaceChar(szNarrow, '/', '-');
    EXPECT_STREQ(szNarrow, "-a-b-");
    wchar_t szWide[12] = L"/a/b/";
    ReplaceCharW(szWide, L'/', L'-');
    EXPECT_STREQ(szWide, L"-a-b-");

    EXPECT_EQ(IntToStringW(INT32_MIN, szWide, 12, 10), 11);
    EXPECT_STREQ(szWide, L"-2147483648");
    EXPECT_EQ(IntToStringW(-2, szWide, 12, 16), 8);
    EXPECT_STREQ(szWide, L"fffffffe");
    EXPECT_EQ(IntToStringW(100, szWide, 3, 10), 0);
    EXPECT_EQ(IntToStringW(100, szWide, 12, 2), 0);
}

TEST(GuidUtil, ReadsEitherCaseAndWritesLowerCase) {
    GUID guid = {};
    ASSERT_EQ(GUIDFromString("{09399B94-a7e9-0659-AA04-40bb81CDA637}", &guid), S_OK);
    EXPECT_TRUE(guid ==
                (GUID{0x09399B94, 0xA7E9, 0x0659, {0xAA, 4, 0x40, 0xBB, 0x81, 0xCD, 0xA6, 0x37}}));

    char szText[kGuidTextSize];
    EXPECT_EQ(GUIDToString(guid, szText, kGuidTextSize - 1), 0);
    EXPECT_EQ(GUIDToString(guid, szText, kGuidTextSize), 38);
    EXPECT_STREQ(szText, "{09399b94-a7e9-0659-aa04-40bb81cda637}");

    EXPECT_EQ(GUIDFromString(nullptr, &guid), E_INVALIDARG);
    EXPECT_EQ(GUIDFromString(szText, nullptr), E_INVALIDARG);
    EXPECT_EQ(GUIDFromString(std::string(64, 'a').c_str(), &guid), E_OUTOFMEMORY);
    for (const char* pszBad :
         {"09399b94-a7e9-0659-aa04-40bb81cda637", "{09399b94-a7e9-0659-aa04-40bb81cda63}",
          "{0x399b94-a7e9-0659-aa04-40bb81cda637}", "{09399b94-a7e9-0659-aa04-40bb81cda637}x"}) {
        EXPECT_EQ(GUIDFromString(pszBad, &guid), platform::kBadClassIdText) << pszBad;
    }
}

TEST(TextUtil, SplitsIntoTheNonEmptyPieces) {
    EXPECT_EQ(SplitText(";a;;b c;d", ';'), (std::vector<std::string_view>{"a", "b c", "d"}));
    EXPECT_EQ(SplitText(L"a;", L';'), std::vector<std::wstring_view>{L"a"});
    EXPECT_TRUE(SplitText("", ';').empty());
}

}  // namespace
}  // namespace VIDIZAVO
