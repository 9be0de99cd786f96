// Callback and call-result registration of the Steam stand-in: the records with ids 1101-1106,
// the `CCallback` and `CCallResult` templates and the registration calls. Nothing is delivered
// outside `SteamAPI_RunCallbacks`.
#pragma once

#include "sys/steam/SteamTypes.h"

enum { k_iSteamUserStatsCallbacks = 1100 };

struct UserStatsReceived_t {
    enum { k_iCallback = k_iSteamUserStatsCallbacks + 1 };
    uint64 m_nGameID;
    EResult m_eResult;
    CSteamID m_steamIDUser;
};

struct UserStatsStored_t {
    enum { k_iCallback = k_iSteamUserStatsCallbacks + 2 };
    uint64 m_nGameID;
    EResult m_eResult;
};

struct UserAchievementStored_t {
    enum { k_iCallback = k_iSteamUserStatsCallbacks + 3 };
    uint64 m_nGameID;
    bool m_bGroupAchievement;
    char m_rgchAchievementName[128];
    uint32 m_nCurProgress;
    uint32 m_nMaxProgress;
};

struct LeaderboardFindResult_t {
    enum { k_iCallback = k_iSteamUserStatsCallbacks + 4 };
    SteamLeaderboard_t m_hSteamLeaderboard;
    uint8 m_bLeaderboardFound;
};

struct LeaderboardScoresDownloaded_t {
    enum { k_iCallback = k_iSteamUserStatsCallbacks + 5 };
    SteamLeaderboard_t m_hSteamLeaderboard;
    SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
    int m_cEntryCount;
};

struct LeaderboardScoreUploaded_t {
    enum { k_iCallback = k_iSteamUserStatsCallbacks + 6 };
    uint8 m_bSuccess;
    SteamLeaderboard_t m_hSteamLeaderboard;
    int32 m_nScore;
    uint8 m_bScoreChanged;
    int m_nGlobalRankNew;
    int m_nGlobalRankPrevious;
};

struct LeaderboardEntry_t {
    CSteamID m_steamIDUser;
    int32 m_nGlobalRank;
    int32 m_nScore;
    int32 m_cDetails;
    UGCHandle_t m_hUGC;
};

// What the pump calls: a callback gets the record alone, a call result also the I/O-failure flag
// and the call it answers.
class CCallbackBase {
public:
    CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;
    virtual void Run(void* pvParam) = 0;
    virtual void Run(void* pvParam, bool bIOFailure, SteamAPICall_t hSteamAPICall) = 0;
    int GetICallback() const { return m_iCallback; }

protected:
    ~CCallbackBase() = default;
    int m_iCallback = 0;
};

void SteamAPI_RegisterCallback(CCallbackBase* pCallback, int iCallback);
void SteamAPI_UnregisterCallback(CCallbackBase* pCallback);
void SteamAPI_RegisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall);
void SteamAPI_UnregisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall);

// A notification bound to a member function: registered for the record's id while it lives.
template <class P, class T>
class CCallback final : public CCallbackBase {
public:
    using Func = void (P::*)(T*);
    CCallback(P* pObj, Func func) : m_pObj(pObj), m_Func(func) {
        m_iCallback = T::k_iCallback;
        SteamAPI_RegisterCallback(this, T::k_iCallback);
    }
    ~CCallback() { SteamAPI_UnregisterCallback(this); }

    void Run(void* pvParam) override { (m_pObj->*m_Func)(static_cast<T*>(pvParam)); }
    void Run(void* pvParam, bool, SteamAPICall_t) override { Run(pvParam); }

private:
    P* m_pObj;
    Func m_Func;
};

// One pending asynchronous call bound to a member function. Setting a new call drops the pending
// one, so only the latest call's result reaches the handler.
template <class P, class T>
class CCallResult final : public CCallbackBase {
public:
    using Func = void (P::*)(T*, bool);
    CCallResult() { m_iCallback = T::k_iCallback; }
    ~CCallResult() { Cancel(); }

    void Set(SteamAPICall_t hAPICall, P* pObj, Func func) {
        if (m_hAPICall != k_uAPICallInvalid) SteamAPI_UnregisterCallResult(this, m_hAPICall);
        m_hAPICall = hAPICall;
        m_pObj = pObj;
        m_Func = func;
        if (hAPICall != k_uAPICallInvalid) SteamAPI_RegisterCallResult(this, hAPICall);
    }
    bool IsActive() const { return m_hAPICall != k_uAPICallInvalid; }
    void Cancel() {
        if (m_hAPICall != k_uAPICallInvalid) SteamAPI_UnregisterCallResult(this, m_hAPICall);
        m_hAPICall = k_uAPICallInvalid;
    }

    void Run(void* pvParam) override {}
    void Run(void* pvParam, bool bIOFailure, SteamAPICall_t hSteamAPICall) override {
        if (hSteamAPICall != m_hAPICall) return;
        m_hAPICall = k_uAPICallInvalid;
        (m_pObj->*m_Func)(static_cast<T*>(pvParam), bIOFailure);
    }

private:
    SteamAPICall_t m_hAPICall = k_uAPICallInvalid;
    P* m_pObj = nullptr;
    Func m_Func = nullptr;
};
