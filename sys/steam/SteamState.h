// Inside the Steam stand-in: the started account, the queues that the callback pump empties and
// the one object that answers all five interfaces. Shared by SteamAPI.cpp and SteamInterfaces.cpp.
#pragma once

#include "sys/steam/SteamAPI.h"
#include "sys/steam/SteamLocal.h"

#include <cstring>
#include <string>
#include <vector>

namespace SteamLocal {

struct DownloadedRow {
    LeaderboardRow row;
    int32 rank;
};

struct State {
    bool started = false;
    std::string path; // the file this start read, written back by StoreStats and uploads
    Account account;
    std::map<std::string, bool> storedAchievements;    // as last stored, to tell new unlocks
    std::vector<std::string> boardNames;               // a board's handle is its index + 1
    std::vector<std::vector<DownloadedRow>> downloads; // entries handle = index + 1
    SteamAPICall_t lastCall = 0;
};

State& state();

// Queues a notification for every object registered for its id.
void queueCallback(int id, const void* record, std::size_t size);
// Queues the result of an asynchronous call; the call's new handle is returned.
SteamAPICall_t queueCallResult(int id, const void* record, std::size_t size, bool ioFailure);

template <class T>
void queueCallback(const T& record) {
    queueCallback(T::k_iCallback, &record, sizeof record);
}

template <class T>
SteamAPICall_t queueCallResult(const T& record, bool ioFailure) {
    return queueCallResult(T::k_iCallback, &record, sizeof record, ioFailure);
}

// Writes the account to the started file through a temporary file and a rename.
bool saveAccount();

// The interface object for a version string; null for a version the stand-in does not answer.
void* findInterface(const char* version);

} // namespace SteamLocal
