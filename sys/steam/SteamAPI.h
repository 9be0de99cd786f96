// The Steam stand-in's entry points and interfaces: start, callback pump and shutdown, the five
// versioned interface accessors and the interface methods the Steam services call. Behind them
// is the local file of SteamLocal.h.
#pragma once

#include "sys/steam/SteamCallbacks.h"
#include "sys/steam/SteamTypes.h"

#define STEAMUSER_INTERFACE_VERSION "SteamUser021"
#define STEAMFRIENDS_INTERFACE_VERSION "SteamFriends017"
#define STEAMUTILS_INTERFACE_VERSION "SteamUtils010"
#define STEAMUSERSTATS_INTERFACE_VERSION "STEAMUSERSTATS_INTERFACE_VERSION012"
#define STEAMAPPS_INTERFACE_VERSION "STEAMAPPS_INTERFACE_VERSION008"

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;

protected:
    ~ISteamUser() = default;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(CSteamID steamIDFriend) = 0;

protected:
    ~ISteamFriends() = default;
};

class ISteamUtils {
public:
    virtual AppId_t GetAppID() = 0;
    virtual bool IsSteamRunningOnSteamDeck() = 0;

protected:
    ~ISteamUtils() = default;
};

class ISteamApps {
public:
    virtual bool GetCurrentBetaName(char* pchName, int cchNameBufferSize) = 0;
    virtual CSteamID GetAppOwner() = 0;

protected:
    ~ISteamApps() = default;
};

class ISteamUserStats {
public:
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStat(const char* pchName, int32* pData) = 0;
    virtual bool SetStat(const char* pchName, int32 nData) = 0;
    virtual bool GetAchievement(const char* pchName, bool* pbAchieved) = 0;
    virtual bool SetAchievement(const char* pchName) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool bAchievementsToo) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* pchLeaderboardName) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboard_t hSteamLeaderboard) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t hSteamLeaderboard,
                                                      ELeaderboardDataRequest eLeaderboardDataRequest,
                                                      int nRangeStart, int nRangeEnd) = 0;
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t hSteamLeaderboardEntries, int index,
                                               LeaderboardEntry_t* pLeaderboardEntry, int32* pDetails,
                                               int cDetailsMax) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t hSteamLeaderboard,
                                                  ELeaderboardUploadScoreMethod eLeaderboardUploadScoreMethod,
                                                  int32 nScore, const int32* pScoreDetails,
                                                  int cScoreDetailsCount) = 0;

protected:
    ~ISteamUserStats() = default;
};

// Reads the local file (SteamLocal.h says where from); false when there is none or it cannot be
// read, which is the "Steam not running" road; a file that does not parse takes that road too,
// with the reason on standard error after "SteamLocal:". A second call while started answers true.
bool SteamAPI_Init();
void SteamAPI_RunCallbacks();
void SteamAPI_Shutdown();

HSteamUser SteamAPI_GetHSteamUser();
void* SteamInternal_FindOrCreateUserInterface(HSteamUser hSteamUser, const char* pszVersion);

// An accessor's cache: the interface found for the stand-in's current start, looked up again
// after every start or shutdown.
struct SteamInternalContext {
    void (*m_pFnInit)(void* pInterfaceSlot);
    uint64 m_counter;
    void* m_pInterface;
};
void* SteamInternal_ContextInit(SteamInternalContext* pContextInitData);

ISteamUser* SteamUser();
ISteamFriends* SteamFriends();
ISteamUtils* SteamUtils();
ISteamUserStats* SteamUserStats();
ISteamApps* SteamApps();
