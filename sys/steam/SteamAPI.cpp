// Start, shutdown and the callback pump of the Steam stand-in, the registries of callbacks and
// call results, and the versioned interface accessors with their per-start cache.
#include "sys/steam/SteamAPI.h"
#include "sys/steam/SteamState.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace SteamLocal {
namespace {

struct Queued {
    int id;
    std::vector<unsigned char> record;
    SteamAPICall_t call;
    bool ioFailure;
};

struct Registry {
    std::vector<std::pair<int, CCallbackBase*>> callbacks; // in registration order
    std::map<SteamAPICall_t, CCallbackBase*> callResults;
    std::vector<Queued> pendingCallbacks;
    std::vector<Queued> pendingResults;
    std::string folder;
    uint64 generation = 1; // moves at every start and shutdown, so accessors look again
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::string filePath() {
    const char* named = std::getenv("GLOAMRUN_STEAM_LOCAL");
    if (named && *named) return named;
    if (registry().folder.empty()) return {};
    return registry().folder + "/SteamLocal.json";
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return false;
    text = bytes.str();
    return true;
}

std::vector<unsigned char> copyRecord(const void* record, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    return std::vector<unsigned char>(bytes, bytes + size);
}

} // namespace

State& state() {
    static State instance;
    return instance;
}

void queueCallback(int id, const void* record, std::size_t size) {
    registry().pendingCallbacks.push_back({id, copyRecord(record, size), 0, false});
}

SteamAPICall_t queueCallResult(int id, const void* record, std::size_t size, bool ioFailure) {
    const SteamAPICall_t call = ++state().lastCall;
    registry().pendingResults.push_back({id, copyRecord(record, size), call, ioFailure});
    return call;
}

bool saveAccount() {
    const State& current = state();
    if (current.path.empty()) return false;
    const std::string text = writeAccount(current.account);
    const std::string temporary = current.path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(text.data(), std::streamsize(text.size()));
        file.flush();
        if (!file) {
            file.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), current.path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace SteamLocal

using SteamLocal::registry;
using SteamLocal::state;

void SteamLocal_SetFolder(const char* folder) {
    registry().folder = folder ? folder : "";
}

bool SteamAPI_Init() {
    SteamLocal::State& current = state();
    if (current.started) return true;
    const std::string path = SteamLocal::filePath();
    std::string text;
    SteamLocal::Account account;
    if (path.empty() || !SteamLocal::readFile(path, text)) return false;
    std::string problem;
    if (!SteamLocal::parseAccount(text.data(), text.size(), account, &problem)) {
        // A damaged file would otherwise look just like Steam not running.
        std::fprintf(stderr, "SteamLocal: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    const SteamAPICall_t lastCall = current.lastCall; // handles stay unique across starts
    current = SteamLocal::State();
    current.started = true;
    current.path = path;
    current.account = std::move(account);
    current.storedAchievements = current.account.achievements;
    current.lastCall = lastCall;
    ++registry().generation;
    return true;
}

void SteamAPI_Shutdown() {
    SteamLocal::State& current = state();
    const SteamAPICall_t lastCall = current.lastCall;
    current = SteamLocal::State();
    current.lastCall = lastCall;
    registry().pendingCallbacks.clear();
    registry().pendingResults.clear();
    ++registry().generation;
}

void SteamAPI_RunCallbacks() {
    SteamLocal::Registry& known = registry();
    // Handlers may make new calls; what they queue waits for the next pump.
    std::vector<SteamLocal::Queued> callbacks = std::exchange(known.pendingCallbacks, {});
    std::vector<SteamLocal::Queued> results = std::exchange(known.pendingResults, {});
    for (SteamLocal::Queued& queued : callbacks) {
        std::vector<CCallbackBase*> receivers;
        for (const auto& [id, callback] : known.callbacks)
            if (id == queued.id) receivers.push_back(callback);
        for (CCallbackBase* receiver : receivers) {
            // A handler may unregister another receiver of the same notification.
            const bool stillRegistered =
                std::any_of(known.callbacks.begin(), known.callbacks.end(), [&](const auto& entry) {
                    return entry.second == receiver && entry.first == queued.id;
                });
            if (stillRegistered) receiver->Run(queued.record.data());
        }
    }
    for (SteamLocal::Queued& queued : results) {
        const auto found = known.callResults.find(queued.call);
        if (found == known.callResults.end() || found->second->GetICallback() != queued.id) continue;
        CCallbackBase* receiver = found->second;
        known.callResults.erase(found);
        receiver->Run(queued.record.data(), queued.ioFailure, queued.call);
    }
}

void SteamAPI_RegisterCallback(CCallbackBase* pCallback, int iCallback) {
    if (pCallback) registry().callbacks.emplace_back(iCallback, pCallback);
}

void SteamAPI_UnregisterCallback(CCallbackBase* pCallback) {
    std::erase_if(registry().callbacks, [pCallback](const auto& entry) { return entry.second == pCallback; });
}

void SteamAPI_RegisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall) {
    if (pCallback && hAPICall != k_uAPICallInvalid) registry().callResults[hAPICall] = pCallback;
}

void SteamAPI_UnregisterCallResult(CCallbackBase* pCallback, SteamAPICall_t hAPICall) {
    const auto found = registry().callResults.find(hAPICall);
    if (found != registry().callResults.end() && found->second == pCallback)
        registry().callResults.erase(found);
}

HSteamUser SteamAPI_GetHSteamUser() {
    return state().started ? 1 : 0;
}

void* SteamInternal_FindOrCreateUserInterface(HSteamUser hSteamUser, const char* pszVersion) {
    if (!state().started || !pszVersion) return nullptr;
    // The utilities belong to the process, not to a user, and are asked for as user 0.
    const bool utilities = std::strcmp(pszVersion, STEAMUTILS_INTERFACE_VERSION) == 0;
    if (!utilities && hSteamUser != SteamAPI_GetHSteamUser()) return nullptr;
    return SteamLocal::findInterface(pszVersion);
}

void* SteamInternal_ContextInit(SteamInternalContext* pContextInitData) {
    if (pContextInitData->m_counter != registry().generation) {
        pContextInitData->m_pInterface = nullptr;
        pContextInitData->m_pFnInit(&pContextInitData->m_pInterface);
        pContextInitData->m_counter = registry().generation;
    }
    return &pContextInitData->m_pInterface;
}

namespace {

template <class Interface>
Interface* cachedInterface(SteamInternalContext& context) {
    return *static_cast<Interface**>(SteamInternal_ContextInit(&context));
}

} // namespace

ISteamUser* SteamUser() {
    static SteamInternalContext context{[](void* slot) {
                                            *static_cast<void**>(slot) =
                                                SteamInternal_FindOrCreateUserInterface(
                                                    SteamAPI_GetHSteamUser(), STEAMUSER_INTERFACE_VERSION);
                                        },
                                        0, nullptr};
    return cachedInterface<ISteamUser>(context);
}

ISteamFriends* SteamFriends() {
    static SteamInternalContext context{[](void* slot) {
                                            *static_cast<void**>(slot) =
                                                SteamInternal_FindOrCreateUserInterface(
                                                    SteamAPI_GetHSteamUser(), STEAMFRIENDS_INTERFACE_VERSION);
                                        },
                                        0, nullptr};
    return cachedInterface<ISteamFriends>(context);
}

ISteamUtils* SteamUtils() {
    static SteamInternalContext context{[](void* slot) {
                                            *static_cast<void**>(slot) =
                                                SteamInternal_FindOrCreateUserInterface(
                                                    0, STEAMUTILS_INTERFACE_VERSION);
                                        },
                                        0, nullptr};
    return cachedInterface<ISteamUtils>(context);
}

ISteamUserStats* SteamUserStats() {
    static SteamInternalContext context{
        [](void* slot) {
            *static_cast<void**>(slot) = SteamInternal_FindOrCreateUserInterface(
                SteamAPI_GetHSteamUser(), STEAMUSERSTATS_INTERFACE_VERSION);
        },
        0, nullptr};
    return cachedInterface<ISteamUserStats>(context);
}

ISteamApps* SteamApps() {
    static SteamInternalContext context{[](void* slot) {
                                            *static_cast<void**>(slot) =
                                                SteamInternal_FindOrCreateUserInterface(
                                                    SteamAPI_GetHSteamUser(), STEAMAPPS_INTERFACE_VERSION);
                                        },
                                        0, nullptr};
    return cachedInterface<ISteamApps>(context);
}

bool CSteamID::IsValid() const {
    const EAccountType type = GetEAccountType();
    const EUniverse universe = GetEUniverse();
    if (type <= k_EAccountTypeInvalid || type >= k_EAccountTypeMax) return false;
    if (universe <= k_EUniverseInvalid || universe >= k_EUniverseMax) return false;
    if (type == k_EAccountTypeIndividual) return GetAccountID() != 0 && GetUnAccountInstance() == 1;
    if (type == k_EAccountTypeClan) return GetAccountID() != 0 && GetUnAccountInstance() == 0;
    if (type == k_EAccountTypeGameServer) return GetAccountID() != 0;
    return true;
}
