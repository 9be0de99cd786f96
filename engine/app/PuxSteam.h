// The Steam services: the statistics-and-achievements client, the leaderboards client (each a
// process-wide singleton, created at the start of the game scene and never destroyed), the free
// functions of PuxSteam and the game-side leaderboard wrappers. Main thread only; Steam's
// notifications and call results arrive only inside runCallbacks.
#pragma once

#include "sys/steam/SteamCallbacks.h"

#include <cstdint>
#include <map>
#include <string>

class PuxObject;
class PuxString;

namespace PuxSteam {

class SteamAchievements {
public:
    // Registers the three callbacks, then asks for the user's stats when Steam runs; otherwise
    // warns "Steam::Steam not running" and keeps app id 0.
    SteamAchievements();
    SteamAchievements(const SteamAchievements&) = delete;
    SteamAchievements& operator=(const SteamAchievements&) = delete;

    // False unless the user-stats and user interfaces exist and the user is logged on; else
    // whether Steam took the request.
    bool requestStats();

    // The handlers, run from the callback pump.
    void StatsReceived(UserStatsReceived_t* received);
    void StatsStored(UserStatsStored_t* stored);
    void AchievementStored(UserAchievementStored_t* stored);

    uint64_t appId = 0;

private:
    CCallback<SteamAchievements, UserStatsReceived_t> statsReceivedCallback;
    CCallback<SteamAchievements, UserStatsStored_t> statsStoredCallback;
    CCallback<SteamAchievements, UserAchievementStored_t> achievementStoredCallback;
};

class SteamLeaderboards {
public:
    static constexpr int32_t findSlotCount = 6;

    // Warns "Steam::Steam not running" without Steam; requests nothing.
    SteamLeaderboards();
    SteamLeaderboards(const SteamLeaderboards&) = delete;
    SteamLeaderboards& operator=(const SteamLeaderboards&) = delete;

    // Status objects: 0 when a request was made, 1 when the board is unknown (or, for a find, the
    // slot lies outside 0..5).
    PuxObject* findOrDownload(PuxString* name, int32_t slot);
    PuxObject* download(PuxString* name);
    PuxObject* uploadScore(PuxString* name, int32_t score, int32_t detail0, int32_t detail1, int32_t detail2,
                           int32_t detail3);

    // The call-result handlers.
    void FindResult(LeaderboardFindResult_t* result, bool ioFailure);
    void ScoresDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure);
    void ScoreUploaded(LeaderboardScoreUploaded_t* result, bool ioFailure);

    uint64_t appId = 0;

private:
    void requestRows(uint64_t handle);

    CCallResult<SteamLeaderboards, LeaderboardFindResult_t> findSlots[findSlotCount];
    CCallResult<SteamLeaderboards, LeaderboardScoresDownloaded_t> downloadResult;
    CCallResult<SteamLeaderboards, LeaderboardScoreUploaded_t> uploadResult;
};

// Board name to Steam leaderboard handle, filled by the find results; shutdown empties it.
extern std::map<std::string, uint64_t> leaderboardHandles;
// False until a successful UserStatsReceived_t for this game.
extern bool statsReceivedFlag;

bool isInitialized();
void runCallbacks();
void shutdown();
void createAchievements();
void setStatOrAchievement(PuxString* name, int32_t value);
void resetAllStats();
PuxString* betaName();
PuxString* personaName();
PuxString* userId();
bool isSteamDeck();
bool statsReceived();
void createLeaderboards();
SteamLeaderboards* leaderboards();

} // namespace PuxSteam

// The game-side wrappers that the leaderboards native calls.
PuxObject* initLeaderboards();
PuxObject* downloadLeaderboard(PuxString* name, int32_t slot);
PuxObject* uploadLeaderboardScore(PuxString* name, int32_t score, int32_t value1, int32_t value2,
                                  int32_t value3, int32_t value4);
