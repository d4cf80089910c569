/*
 * Checks that CUserDataCheckerAgent hands five queries on to a checker and returns its results
 * unchanged, and that without a checker it answers S_OK and fills the records with placeholders.
 * Both states are tried in turn on the same records, so the second also shows that old contents
 * are overwritten.
 */
#include "framework/userdatachecker.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using testing::FieldsAre;
using testing::Return;

struct MockChecker : IUserDataChecker {
    virtual ~MockChecker() = default;
    MOCK_METHOD(HRESULT, Query1, (UserDataRecord1*), (override));
    MOCK_METHOD(HRESULT, Query2, (UserDataRecord2*), (override));
    MOCK_METHOD(HRESULT, Query3, (UserDataRecord3*), (override));
    MOCK_METHOD(HRESULT, Query4, (UserDataRecord4*), (override));
    MOCK_METHOD(HRESULT, Query5, (UserDataRecord5*), (override));
};

TEST(UserDataChecker, ForwardsToTheCheckerAndGivesPlaceholdersWithoutOne) {
    CUserDataCheckerAgent agent(nullptr);
    UserDataRecord1 first{};
    UserDataRecord2 second{};
    UserDataRecord3 third{7, 8};
    UserDataRecord4 fourth{};
    UserDataRecord5 fifth{};
    // A braced list is evaluated from left to right, so each result stands at the place of its
    // query.
    const auto askAll = [&] {
        return std::vector{agent.Query1(&first), agent.Query2(&second), agent.Query3(&third),
                           agent.Query4(&fourth), agent.Query5(&fifth)};
    };
    EXPECT_FALSE(agent.HasChecker());

    MockChecker checker;
    // The results differ, so a mixed-up query would show. WillOnce also makes any call after the
    // checker is removed an error.
    EXPECT_CALL(checker, Query1(&first)).WillOnce(Return(1));
    EXPECT_CALL(checker, Query2(&second)).WillOnce(Return(2));
    EXPECT_CALL(checker, Query3(&third)).WillOnce(Return(E_FAIL));
    EXPECT_CALL(checker, Query4(&fourth)).WillOnce(Return(4));
    EXPECT_CALL(checker, Query5(&fifth)).WillOnce(Return(5));
    EXPECT_EQ(agent.SetChecker(&checker), &checker);
    EXPECT_TRUE(agent.HasChecker());
    EXPECT_THAT(askAll(), testing::ElementsAre(1, 2, E_FAIL, 4, 5));
    EXPECT_THAT(third, FieldsAre(7u, 8u));

    agent.SetChecker(nullptr);
    EXPECT_FALSE(agent.HasChecker());
    EXPECT_THAT(askAll(), testing::Each(S_OK));
    EXPECT_THAT(third, FieldsAre(0u, 0u));
    // The fourth record is read as raw bytes, with texts at offsets 0, 16 and 48.
    const char* pFourth = reinterpret_cast<const char*>(&fourth);
    for (const char* pszText : std::initializer_list<const char*>{
             first.szFirst, first.szSecond, second.szFirst, second.szSecond, pFourth, pFourth + 16,
             pFourth + 48, fifth.szFirst, fifth.szSecond, fifth.szThird}) {
        EXPECT_STREQ(pszText, "N/A");
    }
    EXPECT_EQ(agent.Query4(nullptr), S_OK);
}

}  // namespace
