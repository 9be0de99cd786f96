// The free functions of the Steam services and the statistics-and-achievements client. Steam's
// counts meet the local progress of the achievement service in StatsReceived: the larger count
// wins on both sides, so progress made while Steam was away is neither lost nor kept from Steam.
#include "engine/app/PuxSteam.h"

#include "engine/app/PuxAchievements.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "sys/steam/SteamAPI.h"

namespace PuxSteam {

std::map<std::string, uint64_t> leaderboardHandles;
bool statsReceivedFlag = false;

namespace {

SteamAchievements* achievementsClient = nullptr;
SteamLeaderboards* leaderboardsClient = nullptr;
char betaNameBuffer[256];

// The count the private store holds for an achievement: 0 when absent, -1 once unlocked.
int32_t localCount(PuxString* name) {
    PuxDictionary* stored = PuxPrivatePreferences()->getObject("achievements", nullptr);
    return stored != nullptr ? stored->intForKey(name->cString(), 0) : 0;
}

} // namespace

bool isInitialized() {
    return SteamUser() != nullptr;
}

void runCallbacks() {
    if (isInitialized()) SteamAPI_RunCallbacks();
}

void shutdown() {
    SteamAPI_Shutdown();
    // Handles belong to the ended session; a new one may give the same numbers to other boards.
    leaderboardHandles.clear();
}

void createAchievements() {
    if (achievementsClient == nullptr) achievementsClient = new SteamAchievements();
}

void setStatOrAchievement(PuxString* name, int32_t value) {
    if (!isInitialized() || name == nullptr) return;
    auto* definition = static_cast<PuxDictionary*>(achievementDefinitions()->objectForKey(name));
    if (definition == nullptr) return;
    ISteamUserStats* stats = SteamUserStats();
    if (stats == nullptr) return;
    PuxString* stat = definition->stringForKey("stat", nullptr);
    if (stat != nullptr)
        stats->SetStat(stat->cString(), value);
    else
        stats->SetAchievement(name->cString());
    stats->StoreStats();
}

void resetAllStats() {
    ISteamUserStats* stats = SteamUserStats();
    if (stats != nullptr && !stats->ResetAllStats(true)) PuxLogWarning("Error clearing steam stats.");
}

PuxString* betaName() {
    if (!isInitialized()) return nullptr;
    betaNameBuffer[0] = '\0';
    SteamApps()->GetCurrentBetaName(betaNameBuffer, sizeof betaNameBuffer);
    if (betaNameBuffer[0] == '\0') return nullptr;
    return PuxNew<PuxString>(betaNameBuffer);
}

PuxString* personaName() {
    if (!isInitialized()) return PuxEmptyString();
    const char* persona = SteamFriends()->GetPersonaName();
    if (persona == nullptr || *persona == '\0') return PuxEmptyString();
    return PuxNew<PuxString>(persona);
}

PuxString* userId() {
    if (!isInitialized()) return nullptr;
    const CSteamID owner = SteamApps()->GetAppOwner();
    if (!owner.IsValid()) return nullptr;
    return PuxStringWithFormat("%lld", static_cast<long long>(owner.ConvertToUint64()));
}

bool isSteamDeck() {
    ISteamUtils* utils = SteamUtils();
    return utils != nullptr && utils->IsSteamRunningOnSteamDeck();
}

bool statsReceived() {
    return statsReceivedFlag;
}

void createLeaderboards() {
    if (leaderboardsClient == nullptr) leaderboardsClient = new SteamLeaderboards();
}

SteamLeaderboards* leaderboards() {
    createLeaderboards();
    return leaderboardsClient;
}

SteamAchievements::SteamAchievements()
    : statsReceivedCallback(this, &SteamAchievements::StatsReceived),
      statsStoredCallback(this, &SteamAchievements::StatsStored),
      achievementStoredCallback(this, &SteamAchievements::AchievementStored) {
    ISteamUtils* utils = SteamUtils();
    if (utils == nullptr) {
        PuxLogWarning("Steam::Steam not running");
        return;
    }
    appId = utils->GetAppID();
    requestStats();
}

bool SteamAchievements::requestStats() {
    ISteamUserStats* stats = SteamUserStats();
    ISteamUser* user = SteamUser();
    if (stats == nullptr || user == nullptr || !user->BLoggedOn()) return false;
    return stats->RequestCurrentStats();
}

void SteamAchievements::StatsReceived(UserStatsReceived_t* received) {
    if (received->m_nGameID != appId || received->m_eResult != k_EResultOK) return;
    statsReceivedFlag = true;
    ISteamUserStats* stats = SteamUserStats();
    if (stats == nullptr) return;
    // A snapshot: the script calls below may define achievements while this walks.
    PuxDictionary* definitions = PuxDictionaryWithDictionary(achievementDefinitions());
    for (const auto& entry : *definitions) {
        auto* definition = static_cast<PuxDictionary*>(entry.value());
        PuxString* name = definition->stringForKey("name", nullptr);
        PuxString* stat = definition->stringForKey("stat", nullptr);
        bool achieved = false;
        if (name == nullptr || !stats->GetAchievement(name->cString(), &achieved)) continue;
        const int32_t local = localCount(name);
        int32_t value = 0;
        if (stat != nullptr && stats->GetStat(stat->cString(), &value)) {
            if (local >= 0 && value >= local)
                storeAchievementProgress(name, value);
            else if (local >= 0)
                setStatOrAchievement(name, local);
        }
        // An unlock made here while Steam was away goes to Steam as a full count.
        if (local == -1 && !achieved) setStatOrAchievement(name, definition->intForKey("total", 1));
        unlockStoredAchievement(name, achieved);
    }
}

void SteamAchievements::StatsStored(UserStatsStored_t* stored) {
    if (stored->m_nGameID == appId && stored->m_eResult != k_EResultOK)
        PuxLogWarning("Steam::StatsStored - failed (%d)", int(stored->m_eResult));
}

void SteamAchievements::AchievementStored(UserAchievementStored_t*) {}

} // namespace PuxSteam
