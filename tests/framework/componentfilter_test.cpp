#include "framework/componentfilter.h"

#include <gtest/gtest.h>

namespace {

TEST(ComponentFilter, CountsTheEntriesThatAFileNameContains) {
    const struct {
        const char* pszText;
        const char* pszSeparator;
        const wchar_t* pszName;
        size_t nMatches;
    } cases[] = {
        {"alpha;beta", ";", L"libbeta.so", 1},
        {"alpha;beta;", ";", L"libgamma.so", 0},
        {"alpha;alph\r\na;", ";", L"alpha.so", 2},
        {"alpha;;beta", ";", L"gamma.so", 1},  // The empty entry is in every name.
        {"alpha|beta", "|", L"beta.so", 1},
        // A text that ends in its own separator holds no empty entry.
        {"alpha|beta|", "|", L"gamma.so", 0},
        {"alpha||", "||", L"gamma.so", 0},
    };
    for (const auto& [pszText, pszSeparator, pszName, nMatches] : cases) {
        ComponentFilter filter;
        filter.Add(pszText, pszSeparator);
        EXPECT_EQ(filter.CountMatches(pszName), nMatches) << pszText << " with " << pszSeparator;
    }
}

TEST(ComponentFilter, TakesEveryLibraryWhileItHasNoEntries) {
    ComponentFilter filter;
    EXPECT_EQ(filter.CountMatches(L"any.so"), 1U);
    filter.Add("alpha", "");
    EXPECT_EQ(filter.CountMatches(L"any.so"), 1U);
    filter.Add("alpha", ";");
    filter.Clear();
    EXPECT_EQ(filter.CountMatches(L"any.so"), 1U);
}

}  // namespace
