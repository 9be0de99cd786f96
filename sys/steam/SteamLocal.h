// Where the Steam stand-in finds its local file "SteamLocal.json", and the file's model: read and
// written with json-c. The application shell names the save folder; tests name a temporary one.
#pragma once

#include "sys/steam/SteamTypes.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// The folder that holds "SteamLocal.json"; null forgets it. The environment variable
// "GLOAMRUN_STEAM_LOCAL", when set, names the file itself and wins over the folder.
void SteamLocal_SetFolder(const char* folder);

namespace SteamLocal {

struct LeaderboardRow {
    uint64 id = 0;
    std::string persona;
    int32 score = 0;
    std::vector<int32> details;
};

struct Leaderboard {
    ELeaderboardSortMethod sort = k_ELeaderboardSortMethodDescending;
    std::vector<LeaderboardRow> rows; // in rank order, best first
};

struct Faults {
    EResult storeStatsResult = k_EResultOK;
    EResult requestStatsResult = k_EResultOK;
    bool findIOFailure = false;
    bool downloadIOFailure = false;
    bool uploadIOFailure = false;
    std::set<std::string> notFound;
};

struct Account {
    AppId_t appId = 0;
    bool loggedOn = true;
    uint64 userId = 0;
    std::string persona;
    uint64 ownerId = 0;
    std::string betaName;
    bool steamDeck = false;
    std::map<std::string, int32> stats;
    std::map<std::string, bool> achievements;
    std::map<std::string, Leaderboard> leaderboards;
    std::map<uint64, std::string> friends;
    Faults faults;
};

// Parses the file's text; false with a reason for text that is not a well-formed account.
bool parseAccount(const char* text, std::size_t length, Account& account, std::string* problem);
std::string writeAccount(const Account& account);

// Orders a board's rows by its sort, best first; equal scores keep their order.
void rankRows(Leaderboard& board);

} // namespace SteamLocal
