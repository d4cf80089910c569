#include "logging/logjson.h"

#include <gtest/gtest.h>

namespace {

using Palvane::LogJson;

TEST(LogJson, PrintsItsMembersInOrderAndEscaped) {
    LogJson json;
    EXPECT_STREQ(json.Print(), "");
    json.GetWriter().StartObject();
    EXPECT_TRUE(json.Add("appid", "a\"\\\n"));
    EXPECT_STREQ(json.Print(), R"({"appid":"a\"\\\n")");
    EXPECT_TRUE(json.Add("userid", -5));
    json.GetWriter().Key("load");
    json.GetWriter().Double(0.123456);
    json.GetWriter().EndObject();
    for (int nTime = 0; nTime < 2; ++nTime) {
        EXPECT_STREQ(json.Print(), R"({"appid":"a\"\\\n","userid":-5,"load":0.123})");
    }
}

TEST(LogJson, RefusesAMemberThatWouldBreakTheText) {
    LogJson json;
    EXPECT_FALSE(json.Add("before", 1));
    json.GetWriter().StartObject();
    EXPECT_FALSE(json.Add(nullptr, 1));
    EXPECT_FALSE(json.Add("null", nullptr));
    json.GetWriter().Key("list");
    EXPECT_FALSE(json.Add("value", 1));
    json.GetWriter().StartArray();
    EXPECT_FALSE(json.Add("element", "x"));
    json.GetWriter().EndArray();
    json.GetWriter().EndObject();
    EXPECT_FALSE(json.Add("after", 1));
    EXPECT_STREQ(json.Print(), R"({"list":[]})");
}

}  // namespace
