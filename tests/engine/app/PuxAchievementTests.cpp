// The achievement service: counters and collections applied once per frame and saved in the
// enciphered private store, the script notifications, progress reads, refused definitions, the
// reset, and what reaches Steam's file.
#include "PuxSteamTestFixture.h"

#include "engine/foundation/PuxError.h"

namespace {

// A global because the quit hook in the reset test is a captureless lambda.
int quitCalls = 0;

// Compares pointers, so this holds only when PuxErrorFromStatus answers the same object for the
// same status. The tests below rely on that.
bool isStatus1(PuxObject* status) {
    return status == PuxErrorFromStatus(1);
}

// Marks 1 and 2 are saved as counts 1 and 2. The third completes the total of 3, is saved as -1
// and brings the single notification. A fourth mark after completion changes nothing.
TEST_F(SteamServicesTest, ACounterAdvancesOncePerMarkAndNotifiesWhenDone) {
    define("a", 3);
    const int32_t expected[] = {1, 2, -1};
    for (int32_t value : expected) {
        mark("a");
        EXPECT_FALSE(PuxIsError(syncAchievements()));
        EXPECT_EQ(savedCount("a"), value);
        EXPECT_EQ(takeCalls(), value == -1 ? "ach a Described 3 4|" : "");
    }
    mark("a");
    syncAchievements();
    EXPECT_EQ(savedCount("a"), -1);
    EXPECT_EQ(takeCalls(), "") << "a done counter takes no more marks";
}

// Marking "red" twice adds one item to "set_collect" and a count of 1. "blue" brings the distinct
// count to the total of 2, which completes it.
TEST_F(SteamServicesTest, ACollectionCountsDistinctItems) {
    define("set", 2);
    mark("set", "red");
    mark("set", "red");
    syncAchievements();
    EXPECT_EQ(savedCount("set"), 1);
    PuxDictionary* collected = savedAchievements()->dictionaryForKey("set_collect", nullptr);
    ASSERT_NE(collected, nullptr);
    EXPECT_EQ(collected->count(), 1);
    EXPECT_EQ(takeCalls(), "");
    mark("set", "blue");
    syncAchievements();
    EXPECT_EQ(savedCount("set"), -1);
    EXPECT_EQ(takeCalls(), "ach set Described 2 1|");
}

// Progress is the saved count over the total: 1 of 4 reads 0.25, and a done one reads 1. An
// unknown name or a null name reads 0.
TEST_F(SteamServicesTest, ProgressReadsAsAFraction) {
    define("done", 1);
    define("quarter", 4);
    mark("done");
    mark("quarter");
    syncAchievements();
    EXPECT_EQ(storedAchievementProgress(text("done")), 1.0f);
    EXPECT_EQ(storedAchievementProgress(text("quarter")), 0.25f);
    EXPECT_EQ(storedAchievementProgress(text("undefined")), 0.0f);
    EXPECT_EQ(storedAchievementProgress(nullptr), 0.0f);

    // Counts the scripts or the store cannot make sense of still read as a fraction.
    define("none", 0);
    define("negative", -3);
    define("over", 4);
    // Counts written straight into the private store: a total of 0 or below reads 0 whatever is
    // stored, and 9 of 4 is capped at 1.
    PuxPrivatePreferences()->setInt("achievements/none", 2);
    PuxPrivatePreferences()->setInt("achievements/negative", 2);
    PuxPrivatePreferences()->setInt("achievements/over", 9);
    EXPECT_EQ(storedAchievementProgress(text("none")), 0.0f);
    EXPECT_EQ(storedAchievementProgress(text("negative")), 0.0f);
    EXPECT_EQ(storedAchievementProgress(text("over")), 1.0f);
}

// Marks made before any definition exists stay queued while sync answers status 1. After "a" is
// defined, one sync applies "a" and drops "b" for good. A null name is refused with status 1.
TEST_F(SteamServicesTest, MarksWaitForTheFirstDefinition) {
    mark("a");
    mark("b");
    EXPECT_TRUE(isStatus1(syncAchievements()));
    EXPECT_EQ(achievementUpdateQueue()->count(), 2);
    define("a", 2);
    EXPECT_FALSE(PuxIsError(syncAchievements()));
    EXPECT_EQ(achievementUpdateQueue()->count(), 0) << "an undefined mark is dropped";
    EXPECT_EQ(savedCount("a"), 1);
    EXPECT_TRUE(isStatus1(queueAchievementUpdate(nullptr, nullptr)));
}

// Defined with a total of -9999, it is notified on every round instead of once. After the first
// round its saved count reads -1.
TEST_F(SteamServicesTest, TheTestAchievementStaysMarkable) {
    define("test", -9999);
    for (int round = 0; round < 3; ++round) {
        mark("test");
        syncAchievements();
    }
    EXPECT_EQ(takeCalls(),
              "ach test Described -9999 2|ach test Described -9999 0|ach test Described -9999 0|");
    EXPECT_EQ(savedCount("test"), -1);
}

// A table with a stat and a total but no description is refused with status 1, stores nothing and
// logs one warning naming it. A definition that has text but no stat keeps no "stat" key and gets
// its name from the key.
TEST_F(SteamServicesTest, ADefinitionWithoutDescriptionIsRefusedByName) {
    PuxDictionary* table = PuxNew<PuxDictionary>();
    table->set(text("stat"), text("s"));
    table->set(text("total"), PuxNumberWithInt(3));
    EXPECT_TRUE(isStatus1(registerAchievement(text("hidden"), table)));
    EXPECT_EQ(achievementDefinitions()->count(), 0);
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_NE(LoggedWarnings()[0].find("Achivement hidden define missing data"), std::string::npos)
        << LoggedWarnings()[0];

    define("plain", 0, nullptr, "Text");
    PuxDictionary* definition =
        static_cast<PuxDictionary*>(achievementDefinitions()->objectForKey(text("plain")));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->objectForCStringKey("stat"), nullptr);
    EXPECT_STREQ(definition->stringForKey("name", nullptr)->cString(), "plain");
}

// The quit hook is put back to null before the checks, so later tests never count calls. Reset
// must call it exactly once and leave no saved achievements.
TEST_F(SteamServicesTest, ResetLeavesNoProgressAndQuits) {
    define("a", 1);
    mark("a");
    syncAchievements();
    ASSERT_NE(savedAchievements(), nullptr);
    quitCalls = 0;
    PuxSetAchievementsQuit([] { quitCalls++; });
    resetAchievements();
    PuxSetAchievementsQuit(nullptr);
    EXPECT_EQ(quitCalls, 1);
    EXPECT_EQ(savedAchievements(), nullptr);
    EXPECT_EQ(storedAchievementProgress(text("a")), 0.0f);
}

// Steam is started with a store fault, so clearing its stats fails and the reset logs exactly one
// warning.
TEST_F(SteamServicesTest, AResetSteamCannotStoreIsReported) {
    ASSERT_TRUE(startSteam(", \"stats\": {\"steps\": 2}, \"faults\": {\"storeStatsResult\": 3}"));
    resetAchievements();
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_NE(LoggedWarnings()[0].find("Error clearing steam stats."), std::string::npos);
}

// With no stat behind it, "plain" is set on Steam only at the third mark. "counted" moves its stat
// on every mark: 1, 2, then 3.
TEST_F(SteamServicesTest, AnAchievementWithoutAStatIsSetOnSteamOnlyWhenDone) {
    ASSERT_TRUE(startSteam(", \"stats\": {\"count\": 0}, \"achievements\": {\"plain\": false}"));
    define("plain", 3);
    define("counted", 3, "count");
    for (int markNumber = 1; markNumber <= 3; ++markNumber) {
        mark("plain");
        mark("counted");
        syncAchievements();
        const SteamLocal::Account account = steamFile();
        EXPECT_EQ(account.achievements.at("plain"), markNumber == 3) << "mark " << markNumber;
        EXPECT_EQ(account.stats.at("count"), markNumber) << "a statistic follows every mark";
    }
}

// Making the client and running callbacks delivers Steam's stats. "won" is already unlocked there,
// so it reads 1. "counted" follows stat "s" at 2 of 4, which reads 0.5.
TEST_F(SteamServicesTest, StatsReceivedBringsSteamUnlocksHome) {
    ASSERT_TRUE(startSteam(", \"stats\": {\"s\": 2}, \"achievements\": {\"won\": true, \"counted\": false}"));
    define("won", 5);
    define("counted", 4, "s");
    PuxSteam::SteamAchievements client;
    PuxSteam::runCallbacks();
    const std::string calls = takeCalls();
    EXPECT_NE(calls.find("upd won 1 0|"), std::string::npos) << calls;
    EXPECT_NE(calls.find("upd counted 0 2|"), std::string::npos) << calls;
    EXPECT_EQ(storedAchievementProgress(text("won")), 1.0f);
    EXPECT_EQ(storedAchievementProgress(text("counted")), 0.5f);
}

} // namespace
