// The five interfaces of the Steam stand-in, answered from the started account: the user, friends'
// personas, the utilities, the app's facts, and the user's statistics, achievements and
// leaderboards. Asynchronous calls queue their results for the callback pump.
#include "sys/steam/SteamState.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace SteamLocal {
namespace {

// Uploaded details are clamped to this count, which is also the most the file reader accepts in
// one row, so a row written by an upload can be read back.
constexpr int detailsLimit = 64;

// True when score ranks ahead of than: with an ascending board 3 beats 7, and with a descending
// board 7 beats 3; equal scores are never better.
bool better(ELeaderboardSortMethod sort, int32 score, int32 than) {
    return sort == k_ELeaderboardSortMethodAscending ? score < than : score > than;
}

// The user's rank on a board, 1 for the best; 0 when the user has no row.
int rankOf(const Leaderboard& board, uint64 user) {
    // Relies on the rows being kept in rank order by rankRows, so the index plus one is the rank.
    for (std::size_t i = 0; i < board.rows.size(); ++i)
        if (board.rows[i].id == user) return int(i) + 1;
    return 0;
}

// One object serves all five interfaces, so every interface reads and writes the same shared State
// through state().
class LocalClient final : public ISteamUser,
                          public ISteamFriends,
                          public ISteamUtils,
                          public ISteamApps,
                          public ISteamUserStats {
public:
    bool BLoggedOn() override { return state().account.loggedOn; }

    const char* GetPersonaName() override { return state().account.persona.c_str(); }

    // Lookup order is the user, then the friends map, then the first leaderboard row with that id,
    // taken in board-name order; ids found nowhere get a fixed placeholder.
    const char* GetFriendPersonaName(CSteamID steamIDFriend) override {
        const Account& account = state().account;
        const uint64 id = steamIDFriend.ConvertToUint64();
        if (id == account.userId) return account.persona.c_str();
        const auto known = account.friends.find(id);
        if (known != account.friends.end()) return known->second.c_str();
        for (const auto& [name, board] : account.leaderboards)
            for (const LeaderboardRow& row : board.rows)
                if (row.id == id) return row.persona.c_str();
        return "[unknown]";
    }

    AppId_t GetAppID() override { return state().account.appId; }
    bool IsSteamRunningOnSteamDeck() override { return state().account.steamDeck; }

    bool GetCurrentBetaName(char* pchName, int cchNameBufferSize) override {
        const std::string& beta = state().account.betaName;
        if (pchName && cchNameBufferSize > 0) {
            // Copies at most one byte less than the buffer and always terminates: a buffer of 4
            // and beta "preview" give "pre".
            const std::size_t count = std::min(beta.size(), std::size_t(cchNameBufferSize - 1));
            std::memcpy(pchName, beta.data(), count);
            pchName[count] = '\0';
        }
        // The answer depends only on whether a beta is set, so it is true even when the name was
        // cut short or no buffer was given.
        return !beta.empty();
    }

    CSteamID GetAppOwner() override { return CSteamID(state().account.ownerId); }

    bool RequestCurrentStats() override {
        const Account& account = state().account;
        if (!account.loggedOn) return false;
        // Nothing is reloaded; the callback only reports the fault's configured result, so a test
        // can make the request fail.
        queueCallback(
            UserStatsReceived_t{account.appId, account.faults.requestStatsResult, CSteamID(account.userId)});
        return true;
    }

    // An unknown name returns false and leaves *pData as it was.
    bool GetStat(const char* pchName, int32* pData) override {
        if (!pchName || !pData) return false;
        const auto found = state().account.stats.find(pchName);
        if (found == state().account.stats.end()) return false;
        *pData = found->second;
        return true;
    }

    // The local file carries no schema, so setting a name the file lacks adds it.
    bool SetStat(const char* pchName, int32 nData) override {
        if (!pchName || !*pchName) return false;
        // Only the in-memory account changes; the file is written later by StoreStats or an
        // upload.
        state().account.stats[pchName] = nData;
        return true;
    }

    bool GetAchievement(const char* pchName, bool* pbAchieved) override {
        if (!pchName || !pbAchieved) return false;
        const auto found = state().account.achievements.find(pchName);
        if (found == state().account.achievements.end()) return false;
        *pbAchieved = found->second;
        return true;
    }

    bool SetAchievement(const char* pchName) override {
        if (!pchName || !*pchName) return false;
        // Achievements can only be set here; only ResetAllStats clears them.
        state().account.achievements[pchName] = true;
        return true;
    }

    // Always true; whether the write worked is reported only through the UserStatsStored_t
    // callback.
    bool StoreStats() override {
        storeStatsNow();
        return true;
    }

    bool ResetAllStats(bool bAchievementsToo) override {
        Account& account = state().account;
        for (auto& [name, value] : account.stats)
            value = 0;
        if (bAchievementsToo)
            for (auto& [name, achieved] : account.achievements)
                achieved = false;
        // Unlike a store, a reset that was not written is a failure the caller hears of at once.
        return storeStatsNow() == k_EResultOK;
    }

    SteamAPICall_t FindLeaderboard(const char* pchLeaderboardName) override {
        if (!pchLeaderboardName) return k_uAPICallInvalid;
        Account& account = state().account;
        // std::exchange clears the fault as it is read, so exactly one find fails with an I/O
        // failure and the next one proceeds.
        if (std::exchange(account.faults.findIOFailure, false))
            return queueCallResult(LeaderboardFindResult_t{}, true);
        const std::string name = pchLeaderboardName;
        LeaderboardFindResult_t result{};
        // A board listed in the notFound fault is answered as missing even though the account
        // holds it.
        if (account.leaderboards.count(name) && !account.faults.notFound.count(name)) {
            std::vector<std::string>& names = state().boardNames;
            auto known = std::find(names.begin(), names.end(), name);
            // Names are only ever appended, so a handle given out earlier keeps naming the same
            // board.
            if (known == names.end()) known = names.insert(names.end(), name);
            // The handle is the index plus one, keeping 0 free as the not-found handle: the third
            // distinct name gets handle 3.
            result.m_hSteamLeaderboard = SteamLeaderboard_t(known - names.begin()) + 1;
            result.m_bLeaderboardFound = 1;
        }
        // A missing board is not an I/O failure: the result arrives with handle 0 and
        // m_bLeaderboardFound 0.
        return queueCallResult(result, false);
    }

    const char* GetLeaderboardName(SteamLeaderboard_t hSteamLeaderboard) override {
        const std::string* name = boardName(hSteamLeaderboard);
        return name ? name->c_str() : "";
    }

    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t hSteamLeaderboard,
                                              ELeaderboardDataRequest eLeaderboardDataRequest,
                                              int nRangeStart, int nRangeEnd) override {
        const Leaderboard* board = boardFor(hSteamLeaderboard);
        if (!board) return k_uAPICallInvalid;
        State& current = state();
        // As in FindLeaderboard, the download fault is consumed by this one call.
        if (std::exchange(current.account.faults.downloadIOFailure, false))
            return queueCallResult(LeaderboardScoresDownloaded_t{}, true);
        // Ranks are 1-based; a window around the user is relative to the user's rank. Only the
        // global kinds are answered: the friends and users kinds deliver no rows.
        long long first = nRangeStart, last = nRangeEnd;
        const int count = int(board->rows.size());
        if (eLeaderboardDataRequest == k_ELeaderboardDataRequestGlobalAroundUser) {
            const int user = rankOf(*board, current.account.userId);
            // With the user at rank 5, a range of -2 to 2 becomes ranks 3 to 7; a user with no row
            // gets 1 to 0, which is empty.
            first = user ? user + first : 1;
            last = user ? user + last : 0;
        } else if (eLeaderboardDataRequest != k_ELeaderboardDataRequestGlobal) {
            // last below first makes the loop below run zero times.
            last = first - 1;
        }
        std::vector<DownloadedRow> rows;
        // Ranks are clipped to 1 and to the row count: Global 0 to 10 on a 4-row board yields
        // ranks 1 to 4.
        for (long long rank = std::max(first, 1LL); rank <= std::min<long long>(last, count); ++rank)
            rows.push_back({board->rows[std::size_t(rank - 1)], int32(rank)});
        LeaderboardScoresDownloaded_t result{};
        result.m_hSteamLeaderboard = hSteamLeaderboard;
        result.m_cEntryCount = int(rows.size());
        // Downloads are kept for the rest of the run, so any entries handle given out stays
        // readable.
        current.downloads.push_back(std::move(rows));
        // Read after the push, so the handle is the new index plus one and never 0.
        result.m_hSteamLeaderboardEntries = current.downloads.size();
        return queueCallResult(result, false);
    }

    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t hSteamLeaderboardEntries, int index,
                                       LeaderboardEntry_t* pLeaderboardEntry, int32* pDetails,
                                       int cDetailsMax) override {
        const std::vector<std::vector<DownloadedRow>>& downloads = state().downloads;
        // Handle 0 and handles past the last download are refused, as is a null entry pointer.
        if (hSteamLeaderboardEntries == 0 || hSteamLeaderboardEntries > downloads.size() ||
            !pLeaderboardEntry)
            return false;
        const std::vector<DownloadedRow>& rows = downloads[hSteamLeaderboardEntries - 1];
        if (index < 0 || std::size_t(index) >= rows.size()) return false;
        const DownloadedRow& entry = rows[std::size_t(index)];
        pLeaderboardEntry->m_steamIDUser = CSteamID(entry.row.id);
        pLeaderboardEntry->m_nGlobalRank = entry.rank;
        pLeaderboardEntry->m_nScore = entry.row.score;
        // The full detail count is reported even when cDetailsMax below lets fewer be copied.
        pLeaderboardEntry->m_cDetails = int32(entry.row.details.size());
        pLeaderboardEntry->m_hUGC = 0;
        if (pDetails && cDetailsMax > 0) {
            // Copies min(stored, cDetailsMax): 10 stored details and a max of 4 copy 4.
            const std::size_t count = std::min(entry.row.details.size(), std::size_t(cDetailsMax));
            std::copy_n(entry.row.details.begin(), count, pDetails);
        }
        return true;
    }

    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t hSteamLeaderboard,
                                          ELeaderboardUploadScoreMethod eLeaderboardUploadScoreMethod,
                                          int32 nScore, const int32* pScoreDetails,
                                          int cScoreDetailsCount) override {
        const std::string* name = boardName(hSteamLeaderboard);
        if (!name) return k_uAPICallInvalid;
        State& current = state();
        if (std::exchange(current.account.faults.uploadIOFailure, false))
            return queueCallResult(LeaderboardScoreUploaded_t{}, true);
        // Looked up by name with operator[], so a name not in the account's boards gets a new
        // empty board with the default descending sort.
        Leaderboard& board = current.account.leaderboards[*name];
        const uint64 user = current.account.userId;
        const int previous = rankOf(board, user);
        const bool keepBest = eLeaderboardUploadScoreMethod == k_ELeaderboardUploadScoreMethodKeepBest;
        // KeepBest replaces a row only when the new score is better; a first upload, or
        // ForceUpdate, always replaces.
        const bool changed =
            !previous || !keepBest || better(board.sort, nScore, board.rows[std::size_t(previous - 1)].score);
        if (changed) {
            LeaderboardRow row;
            row.id = user;
            row.persona = current.account.persona;
            row.score = nScore;
            // A null details pointer stores no details, and a negative count stores none.
            const int count = pScoreDetails ? std::clamp(cScoreDetailsCount, 0, detailsLimit) : 0;
            row.details.assign(pScoreDetails, pScoreDetails + count);
            // The old row is removed first so the user never has two rows, then rankRows places
            // the new one.
            if (previous) board.rows.erase(board.rows.begin() + (previous - 1));
            board.rows.push_back(std::move(row));
            rankRows(board);
        }
        LeaderboardScoreUploaded_t result{};
        // Only a changed board is written; an unchanged KeepBest upload reports success without
        // touching the file.
        result.m_bSuccess = changed ? uint8(saveAccount()) : 1;
        result.m_hSteamLeaderboard = hSteamLeaderboard;
        result.m_nScore = nScore;
        result.m_bScoreChanged = changed;
        // Computed after re-ranking: a descending board 90, 50 with the user's 50 raised to 95
        // gives previous 2 and new 1.
        result.m_nGlobalRankNew = rankOf(board, user);
        result.m_nGlobalRankPrevious = previous;
        return queueCallResult(result, false);
    }

private:
    // Writes the account and queues UserStatsStored_t (and the new unlocks' stored callbacks on
    // success); answers the stored result.
    static EResult storeStatsNow() {
        State& current = state();
        const AppId_t app = current.account.appId;
        // A configured failure result skips the write entirely, so the file keeps its old
        // contents.
        EResult result = current.account.faults.storeStatsResult;
        if (result == k_EResultOK && !saveAccount()) result = k_EResultFail;
        queueCallback(UserStatsStored_t{app, result});
        // On failure storedAchievements is not updated, so the unlocks are reported again by the
        // next successful store.
        if (result != k_EResultOK) return result;
        for (const auto& [name, achieved] : current.account.achievements) {
            // Only achievements that are set now but were not set at the last successful store get
            // a UserAchievementStored_t.
            if (!achieved || current.storedAchievements[name]) continue;
            UserAchievementStored_t stored{};
            stored.m_nGameID = app;
            std::strncpy(stored.m_rgchAchievementName, name.c_str(), sizeof stored.m_rgchAchievementName - 1);
            queueCallback(stored);
        }
        // Taken after the loop so the next store compares against this one.
        current.storedAchievements = current.account.achievements;
        return result;
    }

    static const std::string* boardName(SteamLeaderboard_t handle) {
        const std::vector<std::string>& names = state().boardNames;
        // Handle 0 and handles beyond the names seen so far name no board.
        if (handle == 0 || handle > names.size()) return nullptr;
        return &names[handle - 1];
    }

    // Unlike boardName, this also needs the name to be among the account's current boards.
    static Leaderboard* boardFor(SteamLeaderboard_t handle) {
        const std::string* name = boardName(handle);
        if (!name) return nullptr;
        const auto found = state().account.leaderboards.find(*name);
        return found == state().account.leaderboards.end() ? nullptr : &found->second;
    }
};

// A function-local static, built on first use and shared by every interface pointer handed out.
LocalClient& client() {
    static LocalClient instance;
    return instance;
}

} // namespace

void* findInterface(const char* version) {
    LocalClient& local = client();
    // The static_cast to each base happens before the conversion to void*; with multiple
    // inheritance the bases sit at different addresses, so casting &local straight to void* would
    // give callers of the later interfaces the wrong address.
    if (std::strcmp(version, STEAMUSER_INTERFACE_VERSION) == 0) return static_cast<ISteamUser*>(&local);
    if (std::strcmp(version, STEAMFRIENDS_INTERFACE_VERSION) == 0) return static_cast<ISteamFriends*>(&local);
    if (std::strcmp(version, STEAMUTILS_INTERFACE_VERSION) == 0) return static_cast<ISteamUtils*>(&local);
    if (std::strcmp(version, STEAMUSERSTATS_INTERFACE_VERSION) == 0)
        return static_cast<ISteamUserStats*>(&local);
    if (std::strcmp(version, STEAMAPPS_INTERFACE_VERSION) == 0) return static_cast<ISteamApps*>(&local);
    return nullptr;
}

} // namespace SteamLocal
