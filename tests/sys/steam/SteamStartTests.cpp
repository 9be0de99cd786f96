// The Steam stand-in's start and shutdown, its accessors and facts, the local file's reader and
// writer, and the validity rules of Steam ids.
#include "tests/sys/steam/SteamTestSupport.h"

#include <cstring>

namespace {

TEST_F(SteamLocalTest, WithoutAReadableFileSteamIsNotRunning) {
    EXPECT_FALSE(SteamAPI_Init()) << "no folder was named";
    SteamLocal_SetFolder(folder.path.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(SteamAPI_Init()) << "the folder holds no file";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    for (const char* text : {"", "{", "[1]", R"({"appId": "480"})", R"({"unknown": 1})", "{} trailing"}) {
        folder.write("SteamLocal.json", text);
        // A damaged file says why on standard error, unlike a missing one.
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(SteamAPI_Init()) << text;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind("SteamLocal: " + (folder / "SteamLocal.json") + ": ", 0), 0u)
            << text << ": " << said;
    }
    EXPECT_EQ(SteamAPI_GetHSteamUser(), 0);
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);
    EXPECT_EQ(SteamUserStats(), nullptr);
    EXPECT_EQ(SteamFriends(), nullptr);
    EXPECT_EQ(SteamApps(), nullptr);
}

TEST_F(SteamLocalTest, AStartAnswersTheFileFactsAndShutdownHidesThemAgain) {
    ASSERT_TRUE(start(steamAccountText(R"(, "betaName": "nightly", "steamDeck": true,
                                         "friends": {"76561197960265729": "Friend"})")));
    ASSERT_NE(SteamUser(), nullptr);
    EXPECT_TRUE(SteamUser()->BLoggedOn());
    EXPECT_EQ(SteamUtils()->GetAppID(), 480u);
    EXPECT_TRUE(SteamUtils()->IsSteamRunningOnSteamDeck());
    EXPECT_STREQ(SteamFriends()->GetPersonaName(), "Tester");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(CSteamID(76561197960265729ull)), "Friend");
    EXPECT_STREQ(SteamFriends()->GetFriendPersonaName(CSteamID(76561197960265730ull)), "[unknown]");
    EXPECT_EQ(SteamApps()->GetAppOwner().ConvertToUint64(), steamTestUser);

    char beta[4];
    EXPECT_TRUE(SteamApps()->GetCurrentBetaName(beta, sizeof beta));
    EXPECT_STREQ(beta, "nig") << "the name is cut to the buffer";

    EXPECT_EQ(SteamInternal_FindOrCreateUserInterface(SteamAPI_GetHSteamUser(), "SteamUser020"), nullptr);
    EXPECT_EQ(SteamInternal_FindOrCreateUserInterface(7, STEAMUSER_INTERFACE_VERSION), nullptr);
    EXPECT_NE(SteamInternal_FindOrCreateUserInterface(0, STEAMUTILS_INTERFACE_VERSION), nullptr);

    SteamAPI_Shutdown();
    EXPECT_EQ(SteamUser(), nullptr);
    EXPECT_EQ(SteamUtils(), nullptr);
    EXPECT_EQ(SteamApps(), nullptr);
    ASSERT_TRUE(SteamAPI_Init());
    EXPECT_NE(SteamUser(), nullptr) << "the accessors look again after a new start";
}

TEST_F(SteamLocalTest, TheEnvironmentCanNameTheFile) {
    folder.write("elsewhere.json", steamAccountText());
    ASSERT_EQ(setenv("GLOAMRUN_STEAM_LOCAL", (folder / "elsewhere.json").c_str(), 1), 0);
    const bool started = SteamAPI_Init();
    unsetenv("GLOAMRUN_STEAM_LOCAL");
    EXPECT_TRUE(started);
}

TEST(SteamLocalFile, WhatIsWrittenReadsBackTheSame) {
    SteamLocal::Account account;
    account.appId = 4000000000u;
    account.userId = 0xFFFFFFFFFFFFFFFFull;
    account.persona = "Ünïcode \"quoted\"";
    account.stats = {{"kills", -5}, {"steps", 2147483647}};
    account.achievements = {{"a", true}, {"b", false}};
    account.leaderboards["Board"].sort = k_ELeaderboardSortMethodAscending;
    account.leaderboards["Board"].rows = {{7, "", -3, {1, 2}}, {8, "[unknown]", 4, {}}};
    account.friends = {{9, "Nine"}};
    account.faults.storeStatsResult = k_EResultFail;
    account.faults.uploadIOFailure = true;
    account.faults.notFound = {"Gone"};

    const std::string text = SteamLocal::writeAccount(account);
    SteamLocal::Account read;
    std::string problem;
    ASSERT_TRUE(SteamLocal::parseAccount(text.data(), text.size(), read, &problem)) << problem;
    EXPECT_EQ(read.appId, account.appId);
    EXPECT_EQ(read.userId, account.userId);
    EXPECT_EQ(read.persona, account.persona);
    EXPECT_EQ(read.stats, account.stats);
    EXPECT_EQ(read.achievements, account.achievements);
    ASSERT_EQ(read.leaderboards["Board"].rows.size(), 2u);
    EXPECT_EQ(read.leaderboards["Board"].rows[0].details, (std::vector<int32>{1, 2}));
    EXPECT_EQ(read.leaderboards["Board"].sort, k_ELeaderboardSortMethodAscending);
    EXPECT_EQ(read.friends, account.friends);
    EXPECT_EQ(read.faults.storeStatsResult, k_EResultFail);
    EXPECT_TRUE(read.faults.uploadIOFailure);
    EXPECT_FALSE(read.faults.findIOFailure);
    EXPECT_EQ(read.faults.notFound, account.faults.notFound);
}

TEST(SteamLocalFile, DamagedFieldsAreRefusedWithAReason) {
    const char* cases[] = {
        R"({"appId": -1})",
        R"({"appId": 4294967296})",
        R"({"loggedOn": 1})",
        R"({"stats": {"a": 2147483648}})",
        R"({"stats": {"a": 1.5}})",
        R"({"achievements": {"a": "yes"}})",
        R"({"leaderboards": {"b": {"sort": "sideways"}}})",
        R"({"leaderboards": {"b": {"rows": [{"id": 1, "colour": 2}]}}})",
        R"({"leaderboards": {"b": {"rows": [{"details": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
            17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41,
            42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65]}]}}})",
        R"({"friends": {"x12": "a"}})",
        R"({"friends": {"18446744073709551616": "a"}})",
        R"({"faults": {"ioFailure": ["write"]}})",
        R"({"faults": {"notFound": "b"}})",
    };
    for (const char* text : cases) {
        SteamLocal::Account account;
        account.persona = "kept";
        std::string problem;
        EXPECT_FALSE(SteamLocal::parseAccount(text, std::strlen(text), account, &problem)) << text;
        EXPECT_FALSE(problem.empty()) << text;
        EXPECT_EQ(account.persona, "kept") << "a refused file changes nothing";
    }
}

TEST(SteamID, ValidityFollowsTheAccountTypeRules) {
    struct Case {
        uint32 account, instance;
        EUniverse universe;
        EAccountType type;
        bool valid;
    } cases[] = {
        {16, 1, k_EUniversePublic, k_EAccountTypeIndividual, true},
        {0, 1, k_EUniversePublic, k_EAccountTypeIndividual, false},
        {16, 0, k_EUniversePublic, k_EAccountTypeIndividual, false},
        {16, 2, k_EUniversePublic, k_EAccountTypeIndividual, false},
        {16, 0, k_EUniverseDev, k_EAccountTypeClan, true},
        {16, 1, k_EUniversePublic, k_EAccountTypeClan, false},
        {0, 0, k_EUniversePublic, k_EAccountTypeClan, false},
        {16, 5, k_EUniversePublic, k_EAccountTypeGameServer, true},
        {0, 5, k_EUniversePublic, k_EAccountTypeGameServer, false},
        {0, 0, k_EUniversePublic, k_EAccountTypeAnonUser, true},
        {16, 1, k_EUniverseInvalid, k_EAccountTypeIndividual, false},
        {16, 1, EUniverse(5), k_EAccountTypeIndividual, false},
        {16, 1, k_EUniversePublic, k_EAccountTypeInvalid, false},
        {16, 1, k_EUniversePublic, EAccountType(11), false},
    };
    for (const Case& c : cases) {
        const CSteamID id(c.account, c.instance, c.universe, c.type);
        EXPECT_EQ(id.IsValid(), c.valid)
            << c.account << " " << c.instance << " " << c.universe << " " << c.type;
        EXPECT_EQ(id.GetAccountID(), c.account);
        EXPECT_EQ(id.GetUnAccountInstance(), c.instance);
    }
    EXPECT_EQ(CSteamID(16, 1, k_EUniversePublic, k_EAccountTypeIndividual).ConvertToUint64(), steamTestUser);
}

} // namespace
