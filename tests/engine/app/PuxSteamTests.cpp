// The Steam services over the stand-in's local file: leaderboard finds, downloads and uploads
// with their rows as the scripts receive them, the stats handler meeting local progress, and
// every operation without Steam.
#include "PuxSteamTestFixture.h"

#include "engine/foundation/PuxError.h"

#include <algorithm>

namespace {

// A descending board of `count` rows (scores 10 * count down to 10) with the user at `userRank`;
// row 3's persona is "[unknown]" and row 4's is empty.
std::string boardFields(int count, int userRank) {
    // Every row but the user's gets id 1000 + rank; with count 15, rank 8 is the user with score
    // 10 * (15 - 8 + 1) = 80, as AFoundBoardDeliversTenRowsWithEveryField expects.
    std::string rows;
    for (int rank = 1; rank <= count; ++rank) {
        const std::string id = rank == userRank ? "76561197960265744" : std::to_string(1000 + rank);
        const std::string persona = rank == 3 ? "[unknown]" : rank == 4 ? "" : "P" + std::to_string(rank);
        rows += (rank > 1 ? ", " : "") + std::string("{\"id\": ") + id + ", \"persona\": \"" + persona +
                "\", \"score\": " + std::to_string(10 * (count - rank + 1)) + ", \"details\": [" +
                std::to_string(rank) + ", 2, 3, 4, 5]}";
    }
    // "Empty" has no rows field at all, which the tests expect to arrive as a header with no rows.
    return ", \"leaderboards\": {\"Board\": {\"rows\": [" + rows + "]}, \"Empty\": {}}";
}

int countRows(const std::string& calls) {
    // Every call ends in "|", the "board name|" header included, so one is subtracted: "board
    // Empty|" gives 0 rows.
    return int(std::count(calls.begin(), calls.end(), '|')) - 1;
}

bool isStatus(PuxObject* status, int32_t expected) {
    // The status is compared by identity with the object PuxErrorFromStatus gives for the code; in
    // these tests 0 means accepted and 1 refused.
    return status == PuxErrorFromStatus(expected);
}

TEST_F(SteamServicesTest, AFoundBoardDeliversTenRowsWithEveryField) {
    ASSERT_TRUE(startSteam(boardFields(15, 8)));
    initLeaderboards();
    // Slot 0 is inside the accepted six, and the name is not yet known, so this starts a find.
    EXPECT_TRUE(isStatus(downloadLeaderboard(text("Board"), 0), 0));
    EXPECT_EQ(takeCalls(), "") << "nothing arrives outside the callback pump";
    PuxSteam::runCallbacks(); // the find, which downloads at once
    PuxSteam::runCallbacks(); // the rows
    const std::string calls = takeCalls();
    ASSERT_EQ(calls.rfind("board Board|", 0), 0u) << calls;
    // The board holds 15 rows, but only 10 arrive.
    EXPECT_EQ(countRows(calls), 10) << calls;
    // Row 4's persona is empty, so the id 1004 takes its place; its score is 10 * (15 - 4 + 1) =
    // 120.
    EXPECT_NE(calls.find("|4 1004 1004 120 4 2 3 4 5|"), std::string::npos) << "empty persona: " << calls;
    EXPECT_NE(calls.find("|8 Me 76561197960265744 80 8 2 3 4 5|"), std::string::npos) << calls;
    EXPECT_NE(calls.find("|13 P13 1013 30 13 2 3 4 5|"), std::string::npos) << calls;
    EXPECT_EQ(PuxSteam::leaderboardHandles.count("Board"), 1u);

    // A known board downloads directly, whatever the slot.
    EXPECT_TRUE(isStatus(downloadLeaderboard(text("Board"), 9), 0));
    // With the handle already known there is no find, so one pump brings the rows.
    PuxSteam::runCallbacks();
    EXPECT_EQ(countRows(takeCalls()), 10);
}

TEST_F(SteamServicesTest, AnUnknownPersonaIsShownAsTheId) {
    ASSERT_TRUE(startSteam(boardFields(6, 1)));
    downloadLeaderboard(text("Board"), 1);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    const std::string calls = takeCalls();
    // Row 3's "[unknown]" persona is replaced by its id; with six rows its score is 10 * (6 - 3 +
    // 1) = 40.
    EXPECT_NE(calls.find("|3 1003 1003 40 3 2 3 4 5|"), std::string::npos) << calls;
    EXPECT_NE(calls.find("|4 1004 1004 30 4 2 3 4 5|"), std::string::npos) << calls;
}

TEST_F(SteamServicesTest, AnEmptyBoardDeliversAnEmptyArray) {
    ASSERT_TRUE(startSteam(boardFields(3, 1)));
    downloadLeaderboard(text("Empty"), 2);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    // The header arrives with no rows after it.
    EXPECT_EQ(takeCalls(), "board Empty|");
}

TEST_F(SteamServicesTest, SlotsOutsideTheSixRequestNothing) {
    ASSERT_TRUE(startSteam(boardFields(3, 1)));
    // Slots 6 and -1 both fall outside 0 to 5 and are refused with status 1 before any request.
    EXPECT_TRUE(isStatus(downloadLeaderboard(text("Board"), 6), 1));
    EXPECT_TRUE(isStatus(downloadLeaderboard(text("Board"), -1), 1));
    PuxSteam::runCallbacks();
    EXPECT_EQ(takeCalls(), "");
    EXPECT_TRUE(PuxSteam::leaderboardHandles.empty());
}

TEST_F(SteamServicesTest, ASecondFindOnTheSameSlotDropsTheFirst) {
    ASSERT_TRUE(startSteam(boardFields(3, 1)));
    downloadLeaderboard(text("Board"), 3);
    // The second find reuses slot 3, so only "Empty" is delivered and "Board" never gets a handle.
    downloadLeaderboard(text("Empty"), 3);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    EXPECT_EQ(takeCalls(), "board Empty|");
    EXPECT_EQ(PuxSteam::leaderboardHandles.count("Board"), 0u);
}

TEST_F(SteamServicesTest, HandlesOfAnEndedSessionAreForgotten) {
    ASSERT_TRUE(startSteam(boardFields(3, 1)));
    downloadLeaderboard(text("Board"), 0);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    takeCalls();
    ASSERT_EQ(PuxSteam::leaderboardHandles.count("Board"), 1u);
    // Shutting the services down clears every stored handle.
    PuxSteam::shutdown();
    EXPECT_TRUE(PuxSteam::leaderboardHandles.empty());

    // The new session numbers "Empty" first, so the old handle of "Board" now names it.
    ASSERT_TRUE(startSteam(boardFields(3, 1)));
    downloadLeaderboard(text("Empty"), 0);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    EXPECT_EQ(takeCalls(), "board Empty|");
    // "Board" is unknown again after the restart, so it is found anew and gets its own 3 rows
    // instead of the rows of "Empty".
    downloadLeaderboard(text("Board"), 1);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    const std::string calls = takeCalls();
    EXPECT_EQ(calls.rfind("board Board|", 0), 0u) << calls;
    EXPECT_EQ(countRows(calls), 3) << calls;
}

TEST_F(SteamServicesTest, UnresolvedBoardsAreRefusedAndOnlyTheLastUploadIsReported) {
    ASSERT_TRUE(startSteam(boardFields(3, 1) + ", \"faults\": {\"ioFailure\": [\"upload\"]}"));
    // Before any find both the upload and the direct download are refused with status 1.
    EXPECT_TRUE(isStatus(uploadLeaderboardScore(text("Board"), 5, 1, 2, 3, 4), 1));
    EXPECT_TRUE(isStatus(PuxSteam::leaderboards()->download(text("Board")), 1));
    downloadLeaderboard(text("Board"), 0);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    takeCalls();

    // The first upload fails on I/O, but a second replaces it before the pump: nothing is reported.
    EXPECT_TRUE(isStatus(uploadLeaderboardScore(text("Board"), 5, 1, 2, 3, 4), 0));
    EXPECT_TRUE(isStatus(uploadLeaderboardScore(text("Board"), 500, 6, 7, 8, 9), 0));
    PuxSteam::runCallbacks();
    EXPECT_TRUE(LoggedWarnings().empty());
    const SteamLocal::Account account = steamFile();
    ASSERT_FALSE(account.leaderboards.at("Board").rows.empty());
    // The replacing upload of 500 with details 6 to 9 is the top row, above the board's highest
    // score of 30.
    EXPECT_EQ(account.leaderboards.at("Board").rows[0].score, 500);
    EXPECT_EQ(account.leaderboards.at("Board").rows[0].details, (std::vector<int32>{6, 7, 8, 9}));

    // Alone, the failing upload is reported.
    SteamAPI_Shutdown();
    PuxSteam::leaderboardHandles.clear();
    ASSERT_TRUE(startSteam(boardFields(3, 1) + ", \"faults\": {\"ioFailure\": [\"upload\"]}"));
    downloadLeaderboard(text("Board"), 0);
    PuxSteam::runCallbacks();
    uploadLeaderboardScore(text("Board"), 1, 0, 0, 0, 0);
    PuxSteam::runCallbacks();
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_NE(LoggedWarnings()[0].find("Score could not be uploaded to Steam"), std::string::npos);
}

TEST_F(SteamServicesTest, ADownloadFailureIsLogged) {
    // The find succeeds but the row download fails: no call reaches the script and exactly one
    // warning is logged.
    ASSERT_TRUE(startSteam(boardFields(3, 1) + ", \"faults\": {\"ioFailure\": [\"download\"]}"));
    downloadLeaderboard(text("Board"), 0);
    PuxSteam::runCallbacks();
    PuxSteam::runCallbacks();
    EXPECT_EQ(takeCalls(), "");
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_NE(LoggedWarnings()[0].find("Error downloading leaderboard scores."), std::string::npos);
}

TEST_F(SteamServicesTest, ANotFoundBoardIsLogged) {
    ASSERT_TRUE(startSteam(boardFields(3, 1)));
    // A name missing from the file produces one warning after the find's pump and no script call.
    downloadLeaderboard(text("Missing"), 0);
    PuxSteam::runCallbacks();
    ASSERT_EQ(LoggedWarnings().size(), 1u);
    EXPECT_NE(LoggedWarnings()[0].find("Leaderboard not found."), std::string::npos);
}

TEST_F(SteamServicesTest, StatsFromAnotherGameOrAFailedRequestChangeNothing) {
    ASSERT_TRUE(startSteam(", \"achievements\": {\"a\": true}"));
    define("a", 3);
    PuxSteam::SteamAchievements client;
    PuxSteam::runCallbacks(); // the request the client made: delivered before the tests below
    takeCalls();
    // Local progress and the flag are reset so only the deliveries below count.
    PuxPrivatePreferences()->removeKey("achievements");
    PuxSteam::statsReceivedFlag = false;

    // App id 481 differs from the 480 in the account file, so this delivery belongs to another
    // game.
    UserStatsReceived_t other{481, k_EResultOK, CSteamID(76561197960265744ull)};
    client.StatsReceived(&other);
    UserStatsReceived_t failed{480, k_EResultFail, CSteamID(76561197960265744ull)};
    client.StatsReceived(&failed);
    EXPECT_FALSE(PuxSteam::statsReceived());
    EXPECT_EQ(PuxPrivatePreferences()->getObject("achievements", nullptr), nullptr);
    EXPECT_EQ(takeCalls(), "");

    UserStatsReceived_t good{480, k_EResultOK, CSteamID(76561197960265744ull)};
    client.StatsReceived(&good);
    EXPECT_TRUE(PuxSteam::statsReceived());
    EXPECT_EQ(storedAchievementProgress(text("a")), 1.0f);
    // "a" is already unlocked on Steam, so its progress is 1.0 and the script receives unlocked 1
    // with value 0.
    EXPECT_EQ(takeCalls(), "upd a 1 0|");
}

TEST_F(SteamServicesTest, TheLargerCountWinsOnBothSides) {
    ASSERT_TRUE(
        startSteam(", \"stats\": {\"sa\": 1, \"sb\": 4}, \"achievements\": {\"a\": false, \"b\": false, "
                   "\"c\": false}"));
    // Worked numbers: "a" has 3 local marks against Steam's 1 of 5, so 0.6; "b" has 1 local mark
    // against Steam's 4 of 5, so 0.8; "c" has 2 marks of 2, so it is unlocked locally.
    define("a", 5, "sa");
    define("b", 5, "sb");
    define("c", 2);
    for (const char* name : {"a", "a", "a", "b", "c", "c"})
        mark(name);
    // Made while Steam was away: the marks reach only the local store.
    SteamAPI_Shutdown();
    syncAchievements();
    takeCalls();
    ASSERT_TRUE(SteamAPI_Init());

    PuxSteam::SteamAchievements client;
    // The pump delivers the stats the new client requested, and the merge runs in its handler.
    PuxSteam::runCallbacks();
    EXPECT_EQ(savedCount("a"), 3);
    EXPECT_EQ(storedAchievementProgress(text("a")), 0.6f) << "the local 3 beats Steam's 1";
    EXPECT_EQ(storedAchievementProgress(text("b")), 0.8f) << "Steam's 4 beats the local 1";
    EXPECT_EQ(storedAchievementProgress(text("c")), 1.0f) << "a local unlock stays";
    const SteamLocal::Account account = steamFile();
    // The merge is written back: "sa" rises to the local 3, "sb" keeps Steam's 4 and "c" becomes
    // unlocked.
    EXPECT_EQ(account.stats.at("sa"), 3);
    EXPECT_EQ(account.stats.at("sb"), 4);
    EXPECT_TRUE(account.achievements.at("c"));
}

TEST_F(SteamServicesTest, StoredStatsAreFoundAgainByANewStart) {
    ASSERT_TRUE(startSteam(", \"stats\": {\"steps\": 0}"));
    define("walker", 10, "steps");
    mark("walker");
    mark("walker");
    syncAchievements();
    PuxSteam::shutdown();
    EXPECT_FALSE(PuxSteam::isInitialized());
    ASSERT_TRUE(SteamAPI_Init());
    int32 steps = 0;
    ASSERT_TRUE(SteamUserStats()->GetStat("steps", &steps));
    // The two marks were stored to the file before the shutdown, so the fresh session reads 2
    // steps.
    EXPECT_EQ(steps, 2);
}

TEST_F(SteamServicesTest, FactsOfTheUserAndTheInstallation) {
    ASSERT_TRUE(startSteam(", \"betaName\": \"nightly\", \"steamDeck\": true"));
    EXPECT_TRUE(PuxSteam::isInitialized());
    EXPECT_TRUE(PuxSteam::isSteamDeck());
    EXPECT_STREQ(PuxSteam::betaName()->cString(), "nightly");
    EXPECT_STREQ(PuxSteam::personaName()->cString(), "Me");
    EXPECT_STREQ(PuxSteam::userId()->cString(), "76561197960265744");

    struct Case {
        const char* owner;
        bool valid;
    } cases[] = {
        {"76561197960265744", true},   // individual, instance 1
        {"76561193665298448", false},  // individual, instance 0
        {"76561193665298432", false},  // individual, account 0
        {"103582791429521424", true},  // clan, instance 0
        {"103582795724488720", false}, // clan, instance 1
        {"85568392920039440", true},   // game server
        {"1445655484680896528", false} // universe 20
    };
    for (const Case& c : cases) {
        SteamAPI_Shutdown();
        // Each case restarts Steam with a new owner id; an id that fails the checks makes userId
        // return null.
        ASSERT_TRUE(startSteam(std::string(", \"ownerId\": ") + c.owner));
        PuxString* id = PuxSteam::userId();
        EXPECT_EQ(id != nullptr, c.valid) << c.owner;
        if (id != nullptr) {
            EXPECT_STREQ(id->cString(), c.owner);
        }
    }
}

TEST_F(SteamServicesTest, WithoutSteamEverythingTakesTheQuietRoad) {
    EXPECT_FALSE(SteamAPI_Init());
    EXPECT_FALSE(PuxSteam::isInitialized());
    EXPECT_FALSE(PuxSteam::isSteamDeck());
    EXPECT_FALSE(PuxSteam::statsReceived());
    EXPECT_EQ(PuxSteam::betaName(), nullptr);
    EXPECT_EQ(PuxSteam::userId(), nullptr);
    EXPECT_STREQ(PuxSteam::personaName()->cString(), "");
    define("a", 1);
    PuxSteam::runCallbacks();
    PuxSteam::setStatOrAchievement(text("a"), 1);
    PuxSteam::resetAllStats();
    // None of the calls above writes an account file or logs a warning.
    EXPECT_FALSE(exists("SteamLocal.json"));
    EXPECT_TRUE(LoggedWarnings().empty());

    PuxSteam::SteamAchievements achievements;
    PuxSteam::SteamLeaderboards boards;
    // Each client built without Steam logs one "not running" warning, and the achievements client
    // keeps app id 0.
    EXPECT_EQ(achievements.appId, 0u);
    ASSERT_EQ(LoggedWarnings().size(), 2u);
    EXPECT_NE(LoggedWarnings()[0].find("Steam::Steam not running"), std::string::npos);
    EXPECT_NE(LoggedWarnings()[1].find("Steam::Steam not running"), std::string::npos);
}

} // namespace
