// The Steam stand-in's leaderboards: finding, downloading around the user, uploads that keep the
// best score, and the I/O-failure and not-found knobs.
#include "tests/sys/steam/SteamTestSupport.h"

namespace {

// A board of `count` rows, scores 10 * count down to 10, with the user at rank `userRank`.
std::string boardText(int count, int userRank, const char* sort = "descending") {
    std::string rows;
    for (int rank = 1; rank <= count; ++rank) {
        // userRank 0 matches no rank, so the board then has no row for the test user.
        const uint64 id = rank == userRank ? steamTestUser : 1000 + uint64(rank);
        // Descending boards score 10 * (count - rank + 1), for three rows 30, 20, 10; ascending
        // ones 10 * rank. Each row's first detail is its rank, so an entry shows which row it came
        // from.
        rows += (rank > 1 ? ", " : "") + std::string(R"({"id": )") + std::to_string(id) +
                R"(, "persona": "P)" + std::to_string(rank) + R"(", "score": )" +
                std::to_string(std::string(sort) == "descending" ? 10 * (count - rank + 1) : 10 * rank) +
                R"(, "details": [)" + std::to_string(rank) + ", 2, 3, 4, 5]}";
    }
    // A "Board" member, to be spliced into the account text's leaderboards object.
    return R"("Board": {"sort": ")" + std::string(sort) + R"(", "rows": [)" + rows + "]}";
}

class SteamLeaderboardTest : public SteamLocalTest {
protected:
    SteamLeaderboard_t find(const char* name) {
        // The call result is delivered only by SteamAPI_RunCallbacks; 0 stands for not found or no
        // result.
        RecordingCallResult<LeaderboardFindResult_t> found;
        found.set(SteamUserStats()->FindLeaderboard(name));
        SteamAPI_RunCallbacks();
        EXPECT_EQ(found.records.size(), 1u);
        return found.records.empty() ? 0 : found.records[0].m_hSteamLeaderboard;
    }

    // The global ranks of the downloaded entries, in order; empty when the download gave no single
    // result, and entries the getter refuses are skipped.
    std::vector<int> downloadedRanks(SteamLeaderboard_t board, ELeaderboardDataRequest request, int from,
                                     int to) {
        RecordingCallResult<LeaderboardScoresDownloaded_t> download;
        download.set(SteamUserStats()->DownloadLeaderboardEntries(board, request, from, to));
        SteamAPI_RunCallbacks();
        std::vector<int> ranks;
        if (download.records.size() != 1) return ranks;
        for (int i = 0; i < download.records[0].m_cEntryCount; ++i) {
            LeaderboardEntry_t entry{};
            if (SteamUserStats()->GetDownloadedLeaderboardEntry(
                    download.records[0].m_hSteamLeaderboardEntries, i, &entry, nullptr, 0))
                ranks.push_back(entry.m_nGlobalRank);
        }
        return ranks;
    }

    LeaderboardScoreUploaded_t upload(SteamLeaderboard_t board, int32 score) {
        const int32 details[4] = {1, 2, 3, 4};
        RecordingCallResult<LeaderboardScoreUploaded_t> uploaded;
        // Keep-best with the fixed details 1 to 4, which the stored row later shows when the score
        // was kept.
        uploaded.set(SteamUserStats()->UploadLeaderboardScore(board, k_ELeaderboardUploadScoreMethodKeepBest,
                                                              score, details, 4));
        SteamAPI_RunCallbacks();
        EXPECT_EQ(uploaded.records.size(), 1u);
        return uploaded.records.empty() ? LeaderboardScoreUploaded_t{} : uploaded.records[0];
    }
};

TEST_F(SteamLeaderboardTest, FindingAnswersFoundOrNotFound) {
    // Hidden exists but is listed under the notFound faults, so it is no more found than a board
    // that is absent.
    ASSERT_TRUE(start(steamAccountText(R"(, "leaderboards": {"Board": {}, "Hidden": {}},
                                          "faults": {"notFound": ["Hidden"]})")));
    const SteamLeaderboard_t board = find("Board");
    EXPECT_NE(board, 0u);
    EXPECT_STREQ(SteamUserStats()->GetLeaderboardName(board), "Board");
    EXPECT_EQ(find("Board"), board) << "a board keeps its handle";
    EXPECT_EQ(find("Hidden"), 0u);
    EXPECT_EQ(find("Missing"), 0u);
    // An unknown handle gives an empty name, not null.
    EXPECT_STREQ(SteamUserStats()->GetLeaderboardName(77), "");
}

TEST_F(SteamLeaderboardTest, ADownloadAroundTheUserIsClippedToTheBoard) {
    // The window -4..+5 around the user is clipped at both ends: the user at 8 gives 4..13; at 2,
    // -2..7 becomes 1..7; at 14, 10..19 becomes 10..15; with no user row nothing comes back.
    struct Case {
        int count, userRank;
        std::vector<int> ranks;
    } cases[] = {
        {15, 8, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {15, 2, {1, 2, 3, 4, 5, 6, 7}},
        {15, 14, {10, 11, 12, 13, 14, 15}},
        {3, 0, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(start(steamAccountText(", \"leaderboards\": {" + boardText(c.count, c.userRank) + "}")));
        const SteamLeaderboard_t board = find("Board");
        EXPECT_EQ(downloadedRanks(board, k_ELeaderboardDataRequestGlobalAroundUser, -4, 5), c.ranks)
            << c.count << " rows, the user at " << c.userRank;
        // Shut down so the next case starts on its own account text.
        SteamAPI_Shutdown();
    }
}

TEST_F(SteamLeaderboardTest, AnEntryFillsAtMostTheDetailsAskedFor) {
    ASSERT_TRUE(start(steamAccountText(", \"leaderboards\": {" + boardText(3, 1) + "}")));
    RecordingCallResult<LeaderboardScoresDownloaded_t> download;
    download.set(
        SteamUserStats()->DownloadLeaderboardEntries(find("Board"), k_ELeaderboardDataRequestGlobal, 1, 3));
    SteamAPI_RunCallbacks();
    ASSERT_EQ(download.records.size(), 1u);
    // -1 marks the slots the getter must leave untouched.
    int32 details[4] = {-1, -1, -1, -1};
    LeaderboardEntry_t entry{};
    ASSERT_TRUE(SteamUserStats()->GetDownloadedLeaderboardEntry(
        download.records[0].m_hSteamLeaderboardEntries, 1, &entry, details, 3));
    // Three descending rows score 30, 20, 10, so index 1 is rank 2 with 20; m_cDetails reports all
    // 5 stored details though only 3 are copied.
    EXPECT_EQ(entry.m_nGlobalRank, 2);
    EXPECT_EQ(entry.m_nScore, 20);
    EXPECT_EQ(entry.m_cDetails, 5);
    EXPECT_EQ(details[0], 2);
    EXPECT_EQ(details[2], 3);
    EXPECT_EQ(details[3], -1) << "nothing past the details asked for";
    // Index 3 is past the three entries, and handle 99 names no download; both fail.
    EXPECT_FALSE(SteamUserStats()->GetDownloadedLeaderboardEntry(
        download.records[0].m_hSteamLeaderboardEntries, 3, &entry, details, 3));
    EXPECT_FALSE(SteamUserStats()->GetDownloadedLeaderboardEntry(99, 0, &entry, details, 3));
}

TEST_F(SteamLeaderboardTest, AKeepBestUploadReplacesOnlyABetterScore) {
    // Five rows score 50, 40, 30, 20, 10, with the user at rank 4 holding 20.
    ASSERT_TRUE(start(steamAccountText(", \"leaderboards\": {" + boardText(5, 4) + "}")));
    const SteamLeaderboard_t board = find("Board");
    // 5 is below the kept 20, so the upload succeeds but changes nothing.
    LeaderboardScoreUploaded_t worse = upload(board, 5);
    EXPECT_EQ(worse.m_bSuccess, 1);
    EXPECT_EQ(worse.m_bScoreChanged, 0);
    EXPECT_EQ(worse.m_nGlobalRankPrevious, 4);
    EXPECT_EQ(worse.m_nGlobalRankNew, 4);

    // 45 beats 40, so the user moves from rank 4 to 2.
    LeaderboardScoreUploaded_t better = upload(board, 45);
    EXPECT_EQ(better.m_bScoreChanged, 1);
    EXPECT_EQ(better.m_nGlobalRankPrevious, 4);
    EXPECT_EQ(better.m_nGlobalRankNew, 2);

    // The stored account shows the user's row at index 1, with the uploaded details in place of
    // the fixture's.
    const SteamLocal::Account account = storedAccount();
    const std::vector<SteamLocal::LeaderboardRow>& rows = account.leaderboards.at("Board").rows;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].id, steamTestUser);
    EXPECT_EQ(rows[1].details, (std::vector<int32>{1, 2, 3, 4}));
}

TEST_F(SteamLeaderboardTest, AnUploadToAnAscendingBoardInsertsTheUser) {
    // Ascending with no user: scores 10, 20, 30, so 15 lands at rank 2; previous rank 0 means the
    // user had no row.
    ASSERT_TRUE(start(steamAccountText(", \"leaderboards\": {" + boardText(3, 0, "ascending") + "}")));
    const LeaderboardScoreUploaded_t uploaded = upload(find("Board"), 15);
    EXPECT_EQ(uploaded.m_bScoreChanged, 1);
    EXPECT_EQ(uploaded.m_nGlobalRankPrevious, 0);
    EXPECT_EQ(uploaded.m_nGlobalRankNew, 2);
}

TEST_F(SteamLeaderboardTest, AnIOFailureHitsOnlyTheNextCallOfItsKind) {
    ASSERT_TRUE(start(steamAccountText(", \"leaderboards\": {" + boardText(3, 1) +
                                       R"(}, "faults": {"ioFailure": ["find", "download", "upload"]})")));
    RecordingCallResult<LeaderboardFindResult_t> found;
    found.set(SteamUserStats()->FindLeaderboard("Board"));
    SteamAPI_RunCallbacks();
    // failures has one entry per delivered result, true for an I/O failure.
    ASSERT_EQ(found.failures, std::vector<bool>{true});
    const SteamLeaderboard_t board = find("Board");
    ASSERT_NE(board, 0u);

    RecordingCallResult<LeaderboardScoresDownloaded_t> download;
    download.set(SteamUserStats()->DownloadLeaderboardEntries(board, k_ELeaderboardDataRequestGlobal, 1, 3));
    SteamAPI_RunCallbacks();
    download.set(SteamUserStats()->DownloadLeaderboardEntries(board, k_ELeaderboardDataRequestGlobal, 1, 3));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(download.failures, (std::vector<bool>{true, false}));

    RecordingCallResult<LeaderboardScoreUploaded_t> uploaded;
    uploaded.set(SteamUserStats()->UploadLeaderboardScore(board, k_ELeaderboardUploadScoreMethodKeepBest, 1,
                                                          nullptr, 0));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(uploaded.failures, std::vector<bool>{true});
    // The helper's upload after the failed one succeeds.
    EXPECT_EQ(upload(board, 100).m_bSuccess, 1);
}

TEST_F(SteamLeaderboardTest, CallsOnAnUnknownHandleAreRefused) {
    ASSERT_TRUE(start(steamAccountText()));
    // An unknown handle is refused at the call itself, with k_uAPICallInvalid and no result to
    // wait for.
    EXPECT_EQ(SteamUserStats()->DownloadLeaderboardEntries(5, k_ELeaderboardDataRequestGlobal, 1, 3),
              k_uAPICallInvalid);
    EXPECT_EQ(
        SteamUserStats()->UploadLeaderboardScore(5, k_ELeaderboardUploadScoreMethodKeepBest, 1, nullptr, 0),
        k_uAPICallInvalid);
}

} // namespace
