#include "framework/configcenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

#include "framework/configoverrides.h"
#include "framework/frameworklog.h"
#include "tests/logging/logmgrfixture.h"
#include "tests/support/files.h"

namespace {

using namespace std::string_literals;
using Text = std::optional<std::string>;

constexpr char kOverrideFile[] = "__configcentertest.json";

struct Inquiry final : IGetClientProperty {
    BOOL GetPropertyValue(const char* pszName, char* pBuffer, uint32_t* pdwLength) override {
        if (onCall) onCall();
        const auto found = properties.find(pszName);
        if (found == properties.end()) return FALSE;
        found->second.copy(pBuffer, *pdwLength);
        return TRUE;
    }

    std::map<std::string, std::string> properties;
    std::function<void()> onCall;
};

Text Read(IConfigCenter& config, decltype(&IConfigCenter::Get) get, const char* pszKey) {
    char szValue[64];
    uint32_t dwLength = sizeof(szValue);
    return (config.*get)(pszKey, szValue, &dwLength) ? Text(szValue) : std::nullopt;
}

Text Shared(IConfigCenter& config, const char* pszKey) {
    return Read(config, &IConfigCenter::Get, pszKey);
}

Text Local(IConfigCenter& config, const char* pszKey) {
    return Read(config, &IConfigCenter::LocalGet, pszKey);
}

BOOL SetLocal(IConfigCenter& config, const char* pszKey, const char* pszValue,
              const std::vector<PropCondition>& conditions = {}) {
    return config.LocalSet(pszKey, conditions.data(), conditions.size(), pszValue);
}

TEST(ConfigCenter, KeepsSharedAndLocalValuesApart) {
    CConfigCenter config(nullptr);
    for (const char* pszValue : {"old", "value"}) {
        config.Set("key", pszValue);
        SetLocal(config, "key", pszValue);
    }
    config.Set("Key", "");
    SetLocal(config, "Key", "");
    EXPECT_TRUE(config.Set(nullptr, "x"));
    EXPECT_TRUE(config.Set("x", nullptr));
    EXPECT_FALSE(SetLocal(config, nullptr, "x"));
    EXPECT_FALSE(SetLocal(config, "x", nullptr));
    EXPECT_FALSE(SetLocal(config, "x", "x", {{"os", nullptr}}));
    EXPECT_FALSE(SetLocal(config, "x", "x", {{nullptr, "win"}}));
    EXPECT_FALSE(config.LocalSet("x", nullptr, 1, "x"));

    for (const auto get : {&IConfigCenter::Get, &IConfigCenter::LocalGet}) {
        char szValue[] = "?????";
        uint32_t dwLength = 2;
        EXPECT_FALSE((config.*get)("absent", szValue, &dwLength));
        EXPECT_EQ(dwLength, 2u);
        EXPECT_FALSE((config.*get)("key", szValue, &dwLength));
        EXPECT_EQ(dwLength, 5u);
        EXPECT_FALSE((config.*get)("key", szValue, &dwLength));
        EXPECT_STREQ(szValue, "?????");
        ++dwLength;
        EXPECT_TRUE((config.*get)("key", szValue, &dwLength));
        EXPECT_STREQ(szValue, "value");
        EXPECT_EQ(dwLength, 5u);
        EXPECT_FALSE((config.*get)(nullptr, szValue, &dwLength));
    }

    EXPECT_TRUE(config.Remove("key"));
    EXPECT_FALSE(config.Remove("key"));
    EXPECT_EQ(config.GetCount(), 1u);
    config.Clear();
    EXPECT_EQ(config.GetCount(), 0u);
    EXPECT_TRUE(config.LocalRemove("key"));
    EXPECT_FALSE(config.LocalRemove("key"));
    EXPECT_EQ(config.LocalGetCount(), 1u);
    config.LocalClear();
    EXPECT_EQ(config.LocalGetCount(), 0u);
}

TEST(ConfigCenter, TheMostSpecificMatchingVariantWins) {
    CConfigCenter config(nullptr);
    const std::string unterminated(512, 'x');
    SetLocal(config, "key", "plain");
    SetLocal(config, "key", "b", {{"b", "y"}});
    SetLocal(config, "key", "a", {{"a", "x"}});
    SetLocal(config, "key", "full", {{"a", unterminated.c_str()}});
    SetLocal(config, "key", "ca", {{"c", "z"}, {"a", "x"}});
    EXPECT_EQ(Local(config, "key"), "plain");

    Inquiry inquiry;
    config.SetPropInquiryInterface(&inquiry);
    const std::pair<decltype(inquiry.properties), const char*> cases[] = {
        {{{"a", "x"}, {"b", "y"}, {"c", "z"}}, "ca"},
        {{{"a", "x"}, {"b", "y"}, {"c", "other"}}, "a"},
        {{{"b", "y"}, {"c", "z"}}, "b"},
        {{{"a", "other"}}, "plain"},
        {{{"a", unterminated}}, "full"},
    };
    for (const auto& [properties, pszExpected] : cases) {
        inquiry.properties = properties;
        EXPECT_EQ(Local(config, "key"), pszExpected);
    }

    config.SetPropInquiryInterface(nullptr);
    EXPECT_EQ(Local(config, "key"), std::nullopt);

    // The lookup under way outlives the removal of its key.
    config.SetPropInquiryInterface(&inquiry);
    inquiry.properties.clear();
    inquiry.onCall = [&] { config.LocalClear(); };
    EXPECT_EQ(Local(config, "key"), "plain");
    EXPECT_EQ(Local(config, "key"), std::nullopt);
}

template <typename Value>
void ExpectTyped(BOOL (IConfigCenter::*get)(const char*, Value*),
                 BOOL (IConfigCenter::*localGet)(const char*, Value*),
                 const std::map<std::string, Value>& good, const std::vector<std::string>& bad) {
    constexpr Value kUntouched = 77;
    CConfigCenter config(nullptr);
    const auto expect = [&](const std::string& text, BOOL bGood, Value expected) {
        SCOPED_TRACE(text);
        config.Set("shared", text.c_str());
        SetLocal(config, "local", text.c_str());
        for (const auto& [read, pszKey] : {std::pair(get, "shared"), {localGet, "local"}}) {
            Value value = kUntouched;
            EXPECT_EQ((config.*read)(pszKey, &value), bGood);
            EXPECT_EQ(value, expected);
            EXPECT_FALSE((config.*read)(pszKey, nullptr));
        }
    };
    for (const auto& [text, value] : good) {
        expect(text, TRUE, value);
    }
    for (const std::string& text : bad) {
        expect(text, FALSE, kUntouched);
    }
}

TEST(ConfigCenter, ReadsOnlyPlainBooleansAndNumbers) {
    ExpectTyped<BOOL>(&IConfigCenter::GetBool, &IConfigCenter::LocalGetBool,
                      {{"true", TRUE}, {"True", TRUE}, {"FALSE", FALSE}},
                      {"", "yes", "1", "falsey"});
    ExpectTyped<int64_t>(
        &IConfigCenter::GetInt64, &IConfigCenter::LocalGetInt64,
        {{"-0", 0}, {"120", 120}, {"-9223372036854775808", std::numeric_limits<int64_t>::min()}},
        {"", "-", "007", "+5", "1.0", " 5", "5\n", "9223372036854775808"});
    ExpectTyped<double>(&IConfigCenter::GetDouble, &IConfigCenter::LocalGetDouble,
                        {{"0.5", 0.5}, {"-12.25", -12.25}, {"3", 3}},
                        {".5", "1.", "1e3", "01.5", "1,5", "1.2.3", "inf", std::string(400, '9')});
}

TEST(ConfigCenter, CountersAddUpAcrossThreadsAndOutliveClearing) {
    CConfigCenter config(nullptr);
    EXPECT_EQ(config.SubCounter("other", 1), -1);
    EXPECT_EQ(config.AddCounter(nullptr, 1), 0);
    EXPECT_EQ(config.SubCounter("wraps", INT64_MIN), INT64_MIN);

    constexpr int kRounds = 500;
    const auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            config.AddCounter("count", 5);
            config.SubCounter("count", 2);
            config.Set("key", "value");
            SetLocal(config, "key", "value");
            EXPECT_LE(config.GetCount() + config.LocalGetCount(), 2u);
            EXPECT_EQ(Local(config, "key").value_or("value"), "value");
            config.Clear();
            config.LocalClear();
        }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_EQ(config.AddCounter("count", 0), 2 * kRounds * 3);
}

TEST(ConfigCenter, TheOverrideFileHoldsForTheWholeRun) {
    Inquiry inquiry;
    std::string conditions = R"("number": 1)";
    for (size_t i = 0; i < ConfigOverrides::kMaxConditions + 5; ++i) {
        const std::string name = "p" + std::to_string(i);
        conditions += ", \"" + name + "\": \"v\"";
        if (i < ConfigOverrides::kMaxConditions) inquiry.properties[name] = "v";
    }
    test::WriteWholeFile(kOverrideFile,
                         "{\r\n  # a remark\r\n\t\r\n\"net\": {\"ke\r\ny\""
                         R"(: "file", "number": 1, "key\u0000": "cut"},
        "local": {"scalar": "x", "key": [
            7, {"value": "no conditions"}, {"value": 1, "conditions": {}},
            {"value": "plain", "conditions": {}},
            {"value": "cut", "conditions": {"p0": "v\u0000"}},
            {"value": "many", "conditions": {)" +
                             conditions + "}}]}}");
    CConfigCenter config(nullptr);
    std::filesystem::remove(kOverrideFile);

    EXPECT_TRUE(config.Set("key", "changed") && SetLocal(config, "key", "changed"));
    EXPECT_TRUE(config.Remove("key") && config.LocalRemove("key"));
    EXPECT_TRUE(config.Clear() && config.LocalClear());
    EXPECT_EQ(config.GetCount(), 1u);
    EXPECT_EQ(config.LocalGetCount(), 1u);
    EXPECT_EQ(Shared(config, "key"), "file");
    EXPECT_EQ(Local(config, "key"), "plain");
    config.SetPropInquiryInterface(&inquiry);
    EXPECT_EQ(Local(config, "key"), "many");
    inquiry.properties.erase("p19");
    EXPECT_EQ(Local(config, "key"), "plain");
    EXPECT_EQ(config.AddCounter("count", 1), 1);
}

TEST(ConfigCenter, OnlyAFileThatIsJsonFreezes) {
    constexpr size_t kDepth = 500'000;
    const std::pair<std::string, bool> cases[] = {
        {"{}", true},
        {"7", true},
        {R"({"net": [], "local": "x"})", true},
        {std::string(kDepth, '[') + std::string(kDepth, ']'), true},
        {"[0.00000000000001e-2147483639]", true},
        {"", false},
        {"// a remark\n{}", false},
        {R"({"net": {"key": "file"})", false},
        {"{}\0junk"s, false},
        {std::string(kDepth, '['), false},
    };
    for (const auto& [text, bFrozen] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        test::WriteWholeFile(kOverrideFile, text);
        CConfigCenter config(nullptr);
        config.Set("other", "value");
        EXPECT_EQ(config.GetCount(), bFrozen ? 0u : 1u);
    }

    std::filesystem::remove(kOverrideFile);
    std::filesystem::create_directory(kOverrideFile);
    EXPECT_FALSE(CConfigCenter(nullptr).Remove("absent"));
    std::filesystem::remove(kOverrideFile);
}

using ConfigCenterLog = test::LogMgrTest;

TEST_F(ConfigCenterLog, ShowsEveryValueButTheSessionKeys) {
    g_FrameworkLogMgr = m_pMgr;
    g_FrameworkLoggerId = Create("framework");
    m_pMgr->AddLogWriter("framework", &m_capture);

    CConfigCenter config(nullptr);
    for (const char* pszKey : {"SessionSecurityKey", "SessionXorKey"}) {
        config.Set(pszKey, "secret");
        SetLocal(config, pszKey, "secret");
        EXPECT_EQ(Shared(config, pszKey), "secret");
        EXPECT_EQ(Local(config, pszKey), "secret");
    }
    config.Set(nullptr, nullptr);
    SetLocal(config, "key", "open", {{"os", "win"}});
    Local(config, "key");
    config.Set("last", "open");
    g_FrameworkLogMgr = nullptr;
    g_FrameworkLoggerId = 0;

    ASSERT_TRUE(m_capture.WaitFor("Set key = last,val = open"));
    EXPECT_EQ(m_capture.Count("secret"), 0u);
    EXPECT_EQ(m_capture.Count("Key,val = ***"), 4u);
    EXPECT_EQ(m_capture.Count("LocalSet key = key,val = open"), 1u);
    EXPECT_EQ(m_capture.Count("LocalSet listCond[0],Property = os,val = win"), 1u);
    EXPECT_EQ(m_capture.Count("GetPropertyValue failed,key = os"), 1u);
}

}  // namespace
