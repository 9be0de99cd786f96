// The leaderboards client: a board is found once through one of six find slots, its rows around
// the user are downloaded at once and handed to the script function receiveLeaderboard; later
// requests for a known board download directly. Also the game-side wrappers of the native.
#include "engine/app/PuxSteam.h"

#include "engine/app/PuxServiceScriptKeys.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxScriptCall.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sys/steam/SteamAPI.h"

#include <algorithm>
#include <cstring>

namespace PuxSteam {
namespace {

// Rows handed to the scripts per download; it matches the span requestRows asks for: four above
// the user, the user, and five below, so 4 + 1 + 5 = 10.
constexpr int32_t deliveredRowLimit = 10;
// Room for the details each downloaded row may carry. The buffer is zero-filled per row, so
// details a row lacks read as 0, and rowTable reads only the first five.
constexpr int32_t detailBufferCount = 10;

// The board's handle, or null when no find has resolved the name.
const uint64_t* knownHandle(PuxString* name) {
    if (name == nullptr) return nullptr;
    // The keys are the names Steam reported in FindResult, so a name that differs from Steam's
    // board name never resolves here.
    const auto found = leaderboardHandles.find(name->cString());
    return found != leaderboardHandles.end() ? &found->second : nullptr;
}

void setField(Sprig::Table* table, const char* name, const Sprig::Value& value) {
    Sprig::tableSetField(table, name, &value);
}

void setNumber(Sprig::Table* table, const char* name, int32_t number) {
    setField(table, name, Sprig::Value::makeInt(number));
}

void setText(Sprig::Table* table, const char* name, const char* text) {
    Sprig::Value value = Sprig::Value::makeNull();
    Sprig::makeStringValue(&value, text);
    setField(table, name, value);
}

// One downloaded row as the scripts see it.
Sprig::Table* rowTable(const LeaderboardEntry_t& entry, const int32_t* details) {
    Sprig::Table* row = Sprig::newTable();
    // The largest 64-bit value takes 20 decimal digits plus the terminator, so 24 bytes never cut
    // the id.
    char id[24];
    std::snprintf(id, sizeof id, "%lld", static_cast<long long>(entry.m_steamIDUser.ConvertToUint64()));
    const char* persona =
        SteamFriends() != nullptr ? SteamFriends()->GetFriendPersonaName(entry.m_steamIDUser) : nullptr;
    // A missing, empty or "[unknown]" persona falls back to the numeric id, so player is never
    // empty.
    if (persona == nullptr || *persona == '\0' || std::strcmp(persona, "[unknown]") == 0) persona = id;
    setNumber(row, "score", entry.m_nScore);
    // Details map in order: index 0 to level, then indexes 1 to 4 to extra1 through extra4.
    setNumber(row, "level", details[0]);
    setNumber(row, "extra1", details[1]);
    setNumber(row, "extra2", details[2]);
    setNumber(row, "extra3", details[3]);
    setNumber(row, "extra4", details[4]);
    setNumber(row, "rank", entry.m_nGlobalRank);
    setText(row, "player", persona);
    setText(row, "sid", id);
    return row;
}

} // namespace

SteamLeaderboards::SteamLeaderboards() {
    ISteamUtils* utils = SteamUtils();
    if (utils == nullptr) {
        PuxLogWarning("Steam::Steam not running");
        return;
    }
    appId = utils->GetAppID();
}

// A board already found goes straight to a download and ignores the slot. Otherwise the name is
// resolved through a find, whose result then downloads the rows.
PuxObject* SteamLeaderboards::findOrDownload(PuxString* name, int32_t slot) {
    if (knownHandle(name) != nullptr) return download(name);
    if (slot < 0 || slot >= findSlotCount || name == nullptr) return PuxErrorFromStatus(1);
    ISteamUserStats* stats = SteamUserStats();
    if (stats == nullptr) return PuxErrorFromStatus(0);
    // Each slot holds one pending find, so up to six boards can be looked up at once. A new find
    // in a busy slot takes over that slot's call result.
    findSlots[slot].Set(stats->FindLeaderboard(name->cString()), this, &SteamLeaderboards::FindResult);
    return PuxErrorFromStatus(0);
}

PuxObject* SteamLeaderboards::download(PuxString* name) {
    const uint64_t* handle = knownHandle(name);
    // Status 1 covers both an unresolved name and a missing user-stats interface.
    if (handle == nullptr || SteamUserStats() == nullptr) return PuxErrorFromStatus(1);
    requestRows(*handle);
    return PuxErrorFromStatus(0);
}

void SteamLeaderboards::requestRows(uint64_t handle) {
    ISteamUserStats* stats = SteamUserStats();
    if (stats == nullptr) return;
    // The range -4 to 5 is relative to the user's own rank. One call result serves every download,
    // so a later request takes over from one still pending.
    downloadResult.Set(
        stats->DownloadLeaderboardEntries(handle, k_ELeaderboardDataRequestGlobalAroundUser, -4, 5), this,
        &SteamLeaderboards::ScoresDownloaded);
}

PuxObject* SteamLeaderboards::uploadScore(PuxString* name, int32_t score, int32_t detail0, int32_t detail1,
                                          int32_t detail2, int32_t detail3) {
    const uint64_t* handle = knownHandle(name);
    ISteamUserStats* stats = SteamUserStats();
    if (handle == nullptr || stats == nullptr) return PuxErrorFromStatus(1);
    const int32_t details[4] = {detail0, detail1, detail2, detail3};
    // KeepBest leaves Steam's stored score in place when it is better than this one; the four
    // details are always sent with the score.
    uploadResult.Set(
        stats->UploadLeaderboardScore(*handle, k_ELeaderboardUploadScoreMethodKeepBest, score, details, 4),
        this, &SteamLeaderboards::ScoreUploaded);
    return PuxErrorFromStatus(0);
}

void SteamLeaderboards::FindResult(LeaderboardFindResult_t* result, bool) {
    if (result->m_bLeaderboardFound == 0) {
        PuxLogWarning("Leaderboard not found.");
        return;
    }
    ISteamUserStats* stats = SteamUserStats();
    if (stats == nullptr) return;
    // The map is keyed by the name Steam gives the handle, which is what knownHandle looks up
    // later. A successful find always goes on to a download.
    leaderboardHandles[stats->GetLeaderboardName(result->m_hSteamLeaderboard)] = result->m_hSteamLeaderboard;
    requestRows(result->m_hSteamLeaderboard);
}

void SteamLeaderboards::ScoresDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure) {
    if (ioFailure) {
        PuxLogWarning("Error downloading leaderboard scores.");
        return;
    }
    ISteamUserStats* stats = SteamUserStats();
    // Without a script VM there is no receiver, so no rows are read.
    if (stats == nullptr || PuxSprigHostVM() == nullptr) return;
    const char* boardName = stats->GetLeaderboardName(result->m_hSteamLeaderboard);
    Sprig::Array* rows = Sprig::newArray(0);
    PuxScriptCall call;
    // The script receives the board name as its first argument and the rows array as its second.
    call.text(boardName).array(rows);
    // Example: if Steam returns 12 entries, the scripts get the first 10; if it returns 3, all 3
    // are sent.
    const int32_t count = std::min(result->m_cEntryCount, deliveredRowLimit);
    for (int32_t index = 0; index < count; index++) {
        LeaderboardEntry_t entry{};
        int32_t details[detailBufferCount] = {};
        stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, index, &entry, details,
                                             detailBufferCount);
        const Sprig::Value row = Sprig::Value::makeTable(rowTable(entry, details));
        rows->append(&row);
    }
    // This is sent even with zero rows, so the script hears of every download that did not fail on
    // I/O.
    PuxCallServiceCallback(call, PuxServiceCallback::ReceiveLeaderboard);
}

void SteamLeaderboards::ScoreUploaded(LeaderboardScoreUploaded_t* result, bool ioFailure) {
    if (result->m_bSuccess == 0 || ioFailure) PuxLogWarning("Score could not be uploaded to Steam\n");
}

} // namespace PuxSteam

PuxObject* initLeaderboards() {
    // Always returns status 0; the client is created once and kept.
    PuxSteam::createLeaderboards();
    return PuxErrorFromStatus(0);
}

PuxObject* downloadLeaderboard(PuxString* name, int32_t slot) {
    // leaderboards creates the client on first use, so this works even if initLeaderboards never
    // ran.
    return PuxSteam::leaderboards()->findOrDownload(name, slot);
}

PuxObject* uploadLeaderboardScore(PuxString* name, int32_t score, int32_t value1, int32_t value2,
                                  int32_t value3, int32_t value4) {
    return PuxSteam::leaderboards()->uploadScore(name, score, value1, value2, value3, value4);
}
