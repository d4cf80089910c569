#include "framework/logconfigfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "framework/xmltext.h"
#include "tests/support/files.h"

namespace {

using Entries = std::vector<LogLevelEntry>;

std::string Repeat(std::string_view text, size_t nCount) {
    std::string repeated;
    while (nCount-- > 0) {
        repeated += text;
    }
    return repeated;
}

TEST(LogConfigFile, ReadsNamesAndLevels) {
    const struct {
        std::string elements;
        Entries entries;
        bool bComplete = true;
    } kCases[] = {
        {"", {}},
        {"<Log Name='a' Level='3abc'/><Other/><Log Name='A' Level='abc'/>", {{"a", 3}, {"A", 0}}},
        {"<Log Name='a' Level=' -9'/><Log Name='b' Level='4294967297'/>",
         {{"a", -9}, {"b", INT_MAX}}},
        {"<Log Name='a&#x41;b' Level='1'/>", {{"aAb", 1}}},
        {"<Log Name='a&#x4;b&#x041;&#x' Level='1'/>", {{"a&#x4;b&#x041;&#x", 1}}},
        {"<Log Name='a' Level='1'/><Log Name='b'/><Log Name='c' Level='1'/>", {{"a", 1}}, false},
        {"<Log Level='1'/>", {}, false},
        {Repeat("<Log Name='a' Level='1'/><Log Name='a' Level='1'> </Log>", 1000),
         Entries(2000, {"a", 1})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.elements.substr(0, 80));
        test::WriteWholeFile("sub/levels.xml",
                             "<?xml version='1.0'?>\r\n<LogList>" + c.elements + "</LogList>");
        const LogLevelList list = ReadLogConfig("sub\\levels.xml").value_or(LogLevelList());
        EXPECT_EQ(list.entries, c.entries);
        EXPECT_EQ(list.bComplete, c.bComplete);
    }
    EXPECT_FALSE(ParseLogConfig("<Other/>").value_or(LogLevelList{{}, true}).bComplete);
    EXPECT_FALSE(ReadLogConfig("missing.xml"));
    EXPECT_FALSE(ReadLogConfig("sub"));
}

TEST(LogConfigFile, RefusesMalformedAndHostileText) {
    const std::string utf8 = "<?xml version='1.0'?>";
    std::string attributes;
    for (int i = 0; i < 90000; ++i) {
        attributes += " a" + std::to_string(i) + "=1";
    }
    const std::string kTexts[] = {
        "",
        "text",
        "<LogList><Log Name='a' Level='1'/>",
        "<?xml ",
        "<?xml version='<LogList/>",
        "<!-- <LogList/>",
        utf8 + "<LogList>\xF0",
        utf8 + "<LogList a='\xEF",
        Repeat("<a>", 300000),
        "<a" + attributes + "/>",
        "<LogList/>" + std::string(kMaxLogConfigBytes, ' '),
    };
    for (const std::string& text : kTexts) {
        EXPECT_FALSE(ParseLogConfig(text)) << text.substr(0, 80);
    }

    // Each looks closed to a casual scan, yet opens a level.
    for (const char* pszLevel : {"<a><!--</a>-->", "<a b='/>'>", "<a b='></'>", "<a>\xC2</a>",
                                 "<a>&#</a>#9;", "<a b='\xC2'/>'>"}) {
        EXPECT_EQ(xmltext::CountPossibleParents(Repeat(pszLevel, 10)), 10U) << pszLevel;
    }
}

TEST(LogConfigFile, SurvivesRandomMarkup) {
    const char* const kPieces[] = {
        "<?xml", "?>",   " version", " encoding",    "=",      "'", "\"",        "<LogList>",
        "<Log ", "Name", "/>",       "</",           ">",      "<", "<![CDATA[", "]]>",
        "<!--",  "-->",  "&#x",      "&#",           "41;",    "&", " ",         "</LogList>",
        "\xEF",  "\xF0", "\xC2",     "\xEF\xBB\xBF", "<?xml?>"};
    std::mt19937 random(1);
    for (int nRound = 0; nRound < 20000; ++nRound) {
        std::string text;
        for (size_t nPieces = random() % 16; nPieces > 0; --nPieces) {
            text += kPieces[random() % std::size(kPieces)];
        }
        ParseLogConfig(text);
    }
}

TEST(XmlText, EscapesAndReplaces) {
    EXPECT_EQ(xmltext::EscapeAmpersands("&#x41;&#x4;b&lt;&"), "&#x41;&amp;#x4;b&amp;lt;&amp;");

    const char* const kCases[][4] = {
        {"aXa", "a", "aa", "aaXaa"}, {"aabbc", "ab", "", "c"}, {"abc", "", "x", "abc"}};
    for (const auto& [pszText, pszFrom, pszTo, pszResult] : kCases) {
        std::string text = pszText;
        xmltext::ReplaceAll(text, pszFrom, pszTo);
        EXPECT_EQ(text, pszResult);
    }
}

}  // namespace
