// The Steam stand-in's callback pump, statistics and achievements: what is queued, what the pump
// delivers to whom, and what StoreStats writes.
#include "tests/sys/steam/SteamTestSupport.h"

#include <filesystem>

namespace {

TEST_F(SteamLocalTest, NotificationsArriveOnlyInsideThePumpAndToEveryReceiver) {
    ASSERT_TRUE(start(steamAccountText()));
    RecordingCallback<UserStatsReceived_t> first, second;
    {
        RecordingCallback<UserStatsReceived_t> gone;
        ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    }
    EXPECT_TRUE(first.records.empty());
    SteamAPI_RunCallbacks();
    ASSERT_EQ(first.records.size(), 1u);
    ASSERT_EQ(second.records.size(), 1u);
    EXPECT_EQ(first.records[0].m_nGameID, 480u);
    EXPECT_EQ(first.records[0].m_eResult, k_EResultOK);
    EXPECT_EQ(first.records[0].m_steamIDUser.ConvertToUint64(), steamTestUser);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(first.records.size(), 1u) << "each notification is delivered once";
}

TEST_F(SteamLocalTest, RequestingStatsAnswersTheFaultKnobAndNeedsALoggedOnUser) {
    ASSERT_TRUE(start(steamAccountText(R"(, "faults": {"requestStatsResult": 2})")));
    RecordingCallback<UserStatsReceived_t> received;
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    SteamAPI_RunCallbacks();
    ASSERT_EQ(received.records.size(), 1u);
    EXPECT_EQ(received.records[0].m_eResult, k_EResultFail);

    SteamAPI_Shutdown();
    ASSERT_TRUE(start(steamAccountText(R"(, "loggedOn": false)")));
    EXPECT_FALSE(SteamUserStats()->RequestCurrentStats());
}

TEST_F(SteamLocalTest, AReplacedCallsResultIsDropped) {
    ASSERT_TRUE(start(steamAccountText(R"(, "leaderboards": {"A": {}, "B": {}})")));
    RecordingCallResult<LeaderboardFindResult_t> find;
    find.set(SteamUserStats()->FindLeaderboard("A"));
    const SteamAPICall_t second = SteamUserStats()->FindLeaderboard("B");
    EXPECT_NE(second, k_uAPICallInvalid);
    find.set(second);
    SteamAPI_RunCallbacks();
    ASSERT_EQ(find.records.size(), 1u);
    EXPECT_STREQ(SteamUserStats()->GetLeaderboardName(find.records[0].m_hSteamLeaderboard), "B");
    EXPECT_FALSE(find.result.IsActive());
}

TEST_F(SteamLocalTest, StoreStatsWritesTheFileAndTellsOfNewUnlocks) {
    ASSERT_TRUE(
        start(steamAccountText(R"(, "stats": {"steps": 2}, "achievements": {"old": true, "a": false})")));
    RecordingCallback<UserStatsStored_t> stored;
    RecordingCallback<UserAchievementStored_t> unlocked;
    ISteamUserStats* stats = SteamUserStats();
    int32 steps = 0;
    ASSERT_TRUE(stats->GetStat("steps", &steps));
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(stats->GetStat("missing", &steps));
    bool achieved = true;
    EXPECT_FALSE(stats->GetAchievement("missing", &achieved));

    EXPECT_TRUE(stats->SetStat("steps", 9));
    EXPECT_TRUE(stats->SetAchievement("a"));
    EXPECT_TRUE(stats->SetAchievement("old"));
    EXPECT_TRUE(stats->StoreStats());
    EXPECT_FALSE(std::filesystem::exists(folder / "SteamLocal.json.tmp"));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(stored.records.size(), 1u);
    EXPECT_EQ(stored.records[0].m_eResult, k_EResultOK);
    ASSERT_EQ(unlocked.records.size(), 1u) << "only the newly set achievement";
    EXPECT_STREQ(unlocked.records[0].m_rgchAchievementName, "a");

    stats->StoreStats();
    SteamAPI_RunCallbacks();
    EXPECT_EQ(unlocked.records.size(), 1u);

    SteamAPI_Shutdown();
    ASSERT_TRUE(SteamAPI_Init());
    ASSERT_TRUE(SteamUserStats()->GetStat("steps", &steps));
    EXPECT_EQ(steps, 9);
    ASSERT_TRUE(SteamUserStats()->GetAchievement("a", &achieved));
    EXPECT_TRUE(achieved);
}

TEST_F(SteamLocalTest, AFailingStoreWritesNothingAndReportsItsResult) {
    ASSERT_TRUE(start(steamAccountText(R"(, "stats": {"steps": 2}, "faults": {"storeStatsResult": 3})")));
    RecordingCallback<UserStatsStored_t> stored;
    SteamUserStats()->SetStat("steps", 5);
    SteamUserStats()->StoreStats();
    SteamAPI_RunCallbacks();
    ASSERT_EQ(stored.records.size(), 1u);
    EXPECT_EQ(stored.records[0].m_eResult, k_EResultNoConnection);
    EXPECT_EQ(storedAccount().stats.at("steps"), 2);
}

TEST_F(SteamLocalTest, ResettingClearsStatsAndAchievements) {
    ASSERT_TRUE(start(steamAccountText(R"(, "stats": {"steps": 2}, "achievements": {"a": true})")));
    EXPECT_TRUE(SteamUserStats()->ResetAllStats(true));
    const SteamLocal::Account account = storedAccount();
    EXPECT_EQ(account.stats.at("steps"), 0);
    EXPECT_FALSE(account.achievements.at("a"));
}

TEST_F(SteamLocalTest, AResetThatIsNotStoredAnswersFalse) {
    ASSERT_TRUE(start(steamAccountText(R"(, "stats": {"steps": 2}, "faults": {"storeStatsResult": 3})")));
    EXPECT_FALSE(SteamUserStats()->ResetAllStats(true)) << "the store's fault";
    EXPECT_EQ(storedAccount().stats.at("steps"), 2);
    SteamAPI_Shutdown();

    // A folder in the way of the temporary file makes the write fail.
    ASSERT_TRUE(start(steamAccountText(R"(, "stats": {"steps": 2})")));
    ASSERT_TRUE(std::filesystem::create_directory(folder / "SteamLocal.json.tmp"));
    EXPECT_FALSE(SteamUserStats()->ResetAllStats(false)) << "the failed write";
    EXPECT_EQ(storedAccount().stats.at("steps"), 2);
}

} // namespace
