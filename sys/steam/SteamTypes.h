// The plain types of the Steam stand-in: handles, result codes, enumerations and the 64-bit
// Steam id with its validity rules. Names and values follow the public Steamworks documentation.
#pragma once

#include <cstdint>

using int32 = std::int32_t;
using uint8 = std::uint8_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;

using HSteamUser = int32;
using HSteamPipe = int32;
using AppId_t = uint32;
using SteamAPICall_t = uint64;
using SteamLeaderboard_t = uint64;
using SteamLeaderboardEntries_t = uint64;
using UGCHandle_t = uint64;

// Zero is the call handle that names no call.
constexpr SteamAPICall_t k_uAPICallInvalid = 0;

enum EResult : int {
    k_EResultNone = 0,
    k_EResultOK = 1,
    k_EResultFail = 2,
    k_EResultNoConnection = 3,
    k_EResultInvalidParam = 8,
    k_EResultFileNotFound = 9,
};

enum EUniverse : int {
    k_EUniverseInvalid = 0,
    k_EUniversePublic = 1,
    k_EUniverseBeta = 2,
    k_EUniverseInternal = 3,
    k_EUniverseDev = 4,
    // One past the last universe; every value here fits the 8 bits that the Steam id keeps for the
    // universe.
    k_EUniverseMax = 5,
};

enum EAccountType : int {
    k_EAccountTypeInvalid = 0,
    k_EAccountTypeIndividual = 1,
    k_EAccountTypeMultiseat = 2,
    k_EAccountTypeGameServer = 3,
    k_EAccountTypeAnonGameServer = 4,
    k_EAccountTypePending = 5,
    k_EAccountTypeContentServer = 6,
    k_EAccountTypeClan = 7,
    k_EAccountTypeChat = 8,
    k_EAccountTypeConsoleUser = 9,
    k_EAccountTypeAnonUser = 10,
    // One past the last account type; the Steam id keeps the type in 4 bits, which hold values up
    // to 15, so every value here fits.
    k_EAccountTypeMax = 11,
};

enum ELeaderboardDataRequest : int {
    k_ELeaderboardDataRequestGlobal = 0,
    k_ELeaderboardDataRequestGlobalAroundUser = 1,
    k_ELeaderboardDataRequestFriends = 2,
    k_ELeaderboardDataRequestUsers = 3,
};

enum ELeaderboardSortMethod : int {
    k_ELeaderboardSortMethodNone = 0,
    k_ELeaderboardSortMethodAscending = 1,
    k_ELeaderboardSortMethodDescending = 2,
};

enum ELeaderboardUploadScoreMethod : int {
    k_ELeaderboardUploadScoreMethodNone = 0,
    k_ELeaderboardUploadScoreMethodKeepBest = 1,
    k_ELeaderboardUploadScoreMethodForceUpdate = 2,
};

// A Steam id packs, from the low bits up: the account number (32 bits), the instance (20 bits),
// the account type (4 bits) and the universe (8 bits).
class CSteamID {
public:
    CSteamID() = default;
    explicit CSteamID(uint64 steamID) : m_steamid(steamID) {}
    // Each field is masked to its width before shifting, so a too-large instance or type is cut
    // short instead of spilling into the field above it. For example, account 5, instance 1, the
    // public universe and the individual type give 5 | 1<<32 | 1<<52 | 1<<56 = 0x0110000100000005.
    CSteamID(uint32 accountID, uint32 instance, EUniverse universe, EAccountType type)
        : m_steamid(uint64(accountID) | (uint64(instance & 0xFFFFF) << 32) | (uint64(type & 0xF) << 52) |
                    (uint64(universe & 0xFF) << 56)) {}

    uint64 ConvertToUint64() const { return m_steamid; }
    // Truncating to 32 bits keeps only the account number; the getters below undo the shifts and
    // masks of the four-field constructor.
    uint32 GetAccountID() const { return uint32(m_steamid); }
    uint32 GetUnAccountInstance() const { return uint32(m_steamid >> 32) & 0xFFFFF; }
    EAccountType GetEAccountType() const { return EAccountType((m_steamid >> 52) & 0xF); }
    EUniverse GetEUniverse() const { return EUniverse((m_steamid >> 56) & 0xFF); }
    bool IsValid() const;

    // Compares all 64 bits, so ids that differ only in instance, type or universe are unequal.
    bool operator==(const CSteamID& other) const { return m_steamid == other.m_steamid; }

private:
    // Zero by default, which reads back as the invalid universe and the invalid account type.
    uint64 m_steamid = 0;
};
