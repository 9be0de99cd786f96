// The sound service's state, start and shutdown, banks, event and instance ids, plays, buses,
// parameters and the listener, and the error logging. Voice lines, the debug figures and the file
// callbacks are in PuxSoundVoice.cpp. Everything here runs on the main thread except
// PuxForgetSoundInstance, which the sound system calls on its own threads.
#include "engine/app/PuxSound.h"

#include "engine/app/PuxSoundBankKey.h"
#include "engine/app/PuxSoundState.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"

#include "sys/fmod/FmodCore.h"
#include "sys/fmod/FmodStudio.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace PuxSoundInternal {

// The state is created on the first call; the function-local static makes that first creation
// happen once even when threads race.
SoundState& soundState() {
    // Never torn down, so that a callback or a late shutdown at exit finds it.
    static SoundState* state = new SoundState();
    return *state;
}

// Answers next and advances it, wrapping to first after last, so ids are reused after a full turn.
// The sum is taken in 64 bits so that a last of INT32_MAX does not overflow. For example, with
// range 1..3 and next 3 the call answers 3 and next becomes 1.
int32_t takeId(PuxSoundIdRange& range) {
    const int32_t id = range.next;
    const int64_t advanced = int64_t(range.next) + 1;
    range.next = advanced > int64_t(range.last) ? range.first : int32_t(advanced);
    return id;
}

// Swaps the game's y and z, because the sound system's y axis points up. Game (1, 2, 3) becomes
// position (1, 3, 2); forward and up stay fixed.
FMOD_3D_ATTRIBUTES gameAttributes(float x, float y, float z) {
    FMOD_3D_ATTRIBUTES attributes{};
    attributes.position = FMOD_VECTOR{x, z, y};
    attributes.forward = FMOD_VECTOR{0.0f, 0.0f, 1.0f};
    attributes.up = FMOD_VECTOR{0.0f, 1.0f, 0.0f};
    return attributes;
}

// Both maps are swapped out under the lock, and the old entries are destroyed only when the
// function returns, after the lock is released. The instance-forgetting callback takes the same
// mutex from the sound system's threads.
void forgetAllInstances() {
    SoundState& state = soundState();
    std::map<int32_t, FMOD_STUDIO_EVENTINSTANCE*> instances;
    std::map<int32_t, VoiceRecord> voices;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        instances.swap(state.instances);
        voices.swap(state.voices);
    }
}

} // namespace PuxSoundInternal

using namespace PuxSoundInternal;

namespace {

// Releases each kept name and drops every cached description. The event id range is left as it is,
// so later ids keep counting on.
void releaseEventNames(SoundState& state) {
    for (auto& entry : state.eventNames)
        PuxRelease(entry.second);
    state.eventNames.clear();
    state.eventDescriptions.clear();
}

// "bus:/" for the master bus (null or "master"), else "bus:/" followed by the name.
std::string busPath(const char* name, bool masterByName) {
    // With masterByName false, "master" is taken as a literal bus name, giving "bus:/master"; the
    // volume functions handle "master" through the VCA before they reach this.
    if (name == nullptr || (masterByName && std::strcmp(name, "master") == 0)) return "bus:/";
    return std::string("bus:/") + name;
}

FMOD_STUDIO_BUS* findBus(const std::string& path) {
    FMOD_STUDIO_BUS* bus = nullptr;
    if (PuxSoundLogErrorFor(FMOD_Studio_System_GetBus(soundState().studio, path.c_str(), &bus),
                            path.c_str()) != FMOD_OK)
        return nullptr;
    return bus;
}

// Unload failures are logged at site 20, and the slot's handles are dropped all the same.
void unloadSlot(SoundState& state, size_t slot) {
    for (FMOD_STUDIO_BANK* bank : state.banks[slot])
        PuxSoundLogErrorAt(FMOD_Studio_Bank_Unload(bank), 20);
    state.banks[slot].clear();
    // The unloaded events' descriptions are gone, and a later load makes new ones; the event ids
    // stay, and each is looked up again on its next play.
    state.eventDescriptions.clear();
}

// Loads one file of a bank into the slot; false after the warning, unless failures are allowed.
bool loadBankFile(SoundState& state, PuxString* file, size_t slot, int32_t flags, const char* warning,
                  PuxString* named, bool& failed) {
    // With PuxSoundBankOptionalFiles, a file that fails to load is skipped and counts as success,
    // and failed stays false.
    FMOD_STUDIO_BANK* bank = nullptr;
    const FMOD_RESULT result =
        FMOD_Studio_System_LoadBankFile(state.studio, file->cString(), FMOD_STUDIO_LOAD_BANK_NORMAL, &bank);
    if (result == FMOD_OK) {
        state.banks[slot].push_back(bank);
        return true;
    }
    if ((flags & PuxSoundBankOptionalFiles) != 0) return true;
    PuxLogWarning(warning, named);
    failed = true;
    return false;
}

// Steps 2 to 4 of every play: the instance made from the description, placed, started and
// released, or null after logging why not.
FMOD_STUDIO_EVENTINSTANCE* startInstance(FMOD_STUDIO_EVENTDESCRIPTION* description, const float* position,
                                         float volume) {
    // A position makes the instance 3D only when its event is 3D. A volume applies only when there
    // is no position, and -1 leaves the event's own volume. Releasing after the start lets the
    // sound system free the instance once it stops, while the handle stays usable until then.
    FMOD_STUDIO_EVENTINSTANCE* instance = nullptr;
    if (PuxSoundLogErrorAt(FMOD_Studio_EventDescription_CreateInstance(description, &instance), 30) !=
        FMOD_OK)
        return nullptr;
    if (position != nullptr) {
        FMOD_BOOL is3D = 0;
        if (PuxSoundLogErrorAt(FMOD_Studio_EventDescription_Is3D(description, &is3D), 31) == FMOD_OK &&
            is3D) {
            const FMOD_3D_ATTRIBUTES attributes = gameAttributes(position[0], position[1], position[2]);
            PuxSoundLogErrorAt(FMOD_Studio_EventInstance_Set3DAttributes(instance, &attributes), 32);
        }
    } else if (volume != -1.0f &&
               PuxSoundLogErrorAt(FMOD_Studio_EventInstance_SetVolume(instance, volume), 33) != FMOD_OK) {
        FMOD_Studio_EventInstance_Release(instance);
        return nullptr;
    }
    if (PuxSoundLogErrorAt(FMOD_Studio_EventInstance_Start(instance), 34) != FMOD_OK) {
        // Released all the same, so that the sound system frees it.
        FMOD_Studio_EventInstance_Release(instance);
        return nullptr;
    }
    if (PuxSoundLogErrorAt(FMOD_Studio_EventInstance_Release(instance), 35) != FMOD_OK) return nullptr;
    return instance;
}

// A null instance answers 0, the "no sound" id. Non-persistent ids also go into the local set that
// PuxStopTrackedSounds stops.
int32_t finishPlay(FMOD_STUDIO_EVENTINSTANCE* instance, bool persistent) {
    if (instance == nullptr) return 0;
    const int32_t id = PuxRegisterSoundInstance(instance);
    if (!persistent) PuxTrackLocalSound(id);
    return id;
}

// Silent at log level 0. An id without a name is logged as UNKNOWN.
void logPlaying(int32_t eventId) {
    if (soundState().logLevel.load() == 0) return;
    PuxString* name = PuxSoundEventName(eventId, nullptr);
    if (name != nullptr)
        PuxLogInfo("FMOD Playing %@", name);
    else
        PuxLogInfo("FMOD Playing %s", "UNKNOWN");
}

} // namespace

// Start and stop.

int32_t PuxInitSound(bool enabled) {
    // A disabled or already started sound system answers 0 and does nothing. 1 means a fatal
    // failure, after which nothing has been started.
    SoundState& state = soundState();
    if (!enabled || state.started) return 0;
    PuxUserPrefs* preferences = PuxPublicPreferences();
    state.logLevel.store(preferences->getInt("soundLogLevel", 0));
    state.streamSounds.store(preferences->getBool("streamSounds", true));

    FMOD_STUDIO_SYSTEM* studio = nullptr;
    FMOD_RESULT result = FMOD_Studio_System_Create(&studio, FMOD_VERSION);
    if (result != FMOD_OK) {
        PuxLogFatal("FMOD error! (%d) %s (1)\n", int(result), FMOD_ErrorString(result));
        return 1;
    }

    const bool liveUpdate = preferences->getBool("fmod_liveupdate", false);
    // The sound system takes 1 to 4095 voices; a stored count outside that would end the program.
    const int32_t channels = std::clamp(preferences->getInt("FMODMaxChannels", 64), 1, 4095);
    FMOD_STUDIO_ADVANCEDSETTINGS settings{};
    settings.cbsize = int(sizeof settings);
    // The current settings are read first, so that every field other than the key keeps its
    // default. cbsize must be set before the read. The key is read from state.bankKey here, so a
    // later PuxSetSoundBankKey counts only at the next start.
    if (PuxSoundLogErrorAt(FMOD_Studio_System_GetAdvancedSettings(studio, &settings), 3) == FMOD_OK) {
        settings.encryptionkey = state.bankKey.c_str();
        PuxSoundLogErrorAt(FMOD_Studio_System_SetAdvancedSettings(studio, &settings), 4);
    }

    result = FMOD_Studio_System_Initialize(studio, channels,
                                           liveUpdate ? FMOD_STUDIO_INIT_LIVEUPDATE : FMOD_STUDIO_INIT_NORMAL,
                                           FMOD_INIT_NORMAL, nullptr);
    // The created system is released before the fatal log, so a failed start leaves no system
    // behind.
    if (result != FMOD_OK) {
        FMOD_Studio_System_Release(studio);
        PuxLogFatal("FMOD error! (%d) %s (2)\n", int(result), FMOD_ErrorString(result));
        return 1;
    }

    FMOD_SYSTEM* core = nullptr;
    PuxSoundLogErrorAt(FMOD_Studio_System_GetCoreSystem(studio, &core), 5);
    unsigned int version = 0, build = 0;
    // The version packs major, minor and patch into bytes, so 0x00020213 prints as 2.2.13.
    if (PuxSoundLogErrorAt(FMOD_System_GetVersion(core, &version, &build), 6) == FMOD_OK)
        PuxLogDebug("FMOD version: %x.%x.%x (build %u)", version >> 16, (version >> 8) & 0xFF, version & 0xFF,
                    build);

    // Names, instances and local sounds from a previous system are cleared before the new one is
    // stored, so no old id maps to a handle of the new system.
    releaseEventNames(state);
    forgetAllInstances();
    state.localSounds.clear();
    // The pause bits were those of the previous system's buses.
    state.busStates = PuxRelease(state.busStates);
    state.studio = studio;
    state.core = core;
    state.channelCount = channels;
    state.started = true;
    return 0;
}

void PuxShutdownSound() {
    SoundState& state = soundState();
    if (!state.started) return;
    // Stopped through the master bus even when no bank is counted, as long as one is loaded.
    if (FMOD_STUDIO_BUS* master = nullptr;
        FMOD_Studio_System_GetBus(state.studio, "bus:/", &master) == FMOD_OK)
        PuxSoundLogErrorAt(FMOD_Studio_Bus_StopAllEvents(master, FMOD_STUDIO_STOP_IMMEDIATE), 7);
    // Local sounds and instance ids are dropped before the release, so nothing keeps a handle of
    // the released system.
    state.localSounds.clear();
    forgetAllInstances();
    PuxSoundLogErrorAt(FMOD_Studio_System_Release(state.studio), 8);
    state.studio = nullptr;
    state.core = nullptr;
    // Every slot, the spare included: the handles belonged to the released system.
    for (auto& slot : state.banks)
        slot.clear();
    // With the count at 0 PuxIsSoundAvailable answers false, and most calls return at once.
    state.bankCount = 0;
    state.started = false;
    // Cleared so that the next system gets the file callbacks again before its first bank.
    state.fileSystemInstalled = false;
}

bool PuxIsSoundAvailable() {
    const SoundState& state = soundState();
    // Sound counts as available only once a system is started and at least one bank is loaded.
    return state.started && state.bankCount > 0;
}

void PuxUpdateSound() {
    if (!PuxIsSoundAvailable()) return;
    PuxSoundLogErrorAt(FMOD_Studio_System_Update(soundState().studio), 9);
}

// Replaces both ranges whole, so the next ids come from their next fields.
void PuxSetSoundIdRanges(PuxSoundIdRange events, PuxSoundIdRange instances) {
    soundState().eventIds = events;
    soundState().instanceIds = instances;
}

// A negative level only answers the current one. Setting a level also turns event warnings on for
// any non-zero level and off for 0.
int32_t PuxSoundLogLevel(int32_t level) {
    SoundState& state = soundState();
    if (level >= 0) {
        state.logLevel.store(level);
        state.eventWarnings = level != 0;
    }
    return state.logLevel.load();
}

void PuxSetSoundEventWarnings(bool on) {
    soundState().eventWarnings = on;
}

bool PuxSoundEventWarnings() {
    return soundState().eventWarnings;
}

int32_t PuxGetSoundMaxChannels() {
    return soundState().channelCount;
}

const char* PuxSoundBankKey() {
    return soundState().bankKey.c_str();
}

void PuxSetSoundBankKey(const char* key) {
    // Null brings back PuxSoundDefaultBankKey. The key is used only at the next PuxInitSound.
    soundState().bankKey = key != nullptr ? key : PuxSoundDefaultBankKey;
}

// Banks.

uint32_t PuxLoadSoundBank(PuxString* name, int32_t flags) {
    // Answers the bank's slot or PuxSoundBankFailed. For name "Music" it loads Music.bank, then
    // Music.strings.bank and Music.assets.bank when those resources exist.
    SoundState& state = soundState();
    if (!state.started || name == nullptr) return PuxSoundBankFailed;
    if (state.bankCount >= int32_t(SoundBankSlots)) {
        PuxLogWarning("Max of %d banks allowed.", int(SoundBankSlots));
        return PuxSoundBankFailed;
    }
    // The file callbacks are installed once per started system, before its first bank file is
    // opened.
    if (!state.fileSystemInstalled) {
        PuxSoundLogErrorAt(FMOD_System_SetFileSystem(state.core, PuxSoundFileOpen, PuxSoundFileClose,
                                                     PuxSoundFileRead, PuxSoundFileSeek, nullptr, nullptr,
                                                     -1),
                           10);
        state.fileSystemInstalled = true;
    }
    // Slots are searched from 1; slot 0 comes back only after the warning.
    const uint32_t slot = PuxFreeSoundBankSlot();

    bool failed = false;
    PuxString* bankFile = name->stringByAppendingCString(".bank");
    if (!loadBankFile(state, bankFile, slot, flags, "Can't load %@.bank", name, failed)) {
        // Without its MasterBank the whole sound system is shut down.
        if (std::strcmp(name->cString(), "MasterBank") == 0) PuxShutdownSound();
        return PuxSoundBankFailed;
    }
    for (const char* suffix : {".strings.bank", ".assets.bank"}) {
        PuxString* file = name->stringByAppendingCString(suffix);
        if (!PuxResourceExists(file)) continue;
        if (!loadBankFile(state, file, slot, flags, "Can't load %@", file, failed)) {
            // What loaded of the bank goes again, so that nothing stays loaded without its slot.
            unloadSlot(state, slot);
            return PuxSoundBankFailed;
        }
    }
    // With failures allowed a bank of which no file loaded holds nothing to count or unload.
    if (state.banks[slot].empty()) return PuxSoundBankFailed;
    if (state.logLevel.load() != 0) PuxLogInfo("Streaming %@", name);
    // The count is raised only after at least one file landed in the slot, which keeps it equal to
    // the number of non-empty slots that PuxUnloadSoundBank lowers.
    ++state.bankCount;
    return slot;
}

uint32_t PuxLoadSoundBankNamed(const char* name, int32_t flags) {
    if (name == nullptr) return PuxSoundBankFailed;
    return PuxLoadSoundBank(PuxNew<PuxString>(name), flags);
}

// Answers 1 only when no system is started. An out-of-range or empty slot answers 0 and changes
// nothing, so a second unload does not lower the count again.
int32_t PuxUnloadSoundBank(uint32_t slot) {
    SoundState& state = soundState();
    if (!state.started) return 1;
    if (slot >= SoundBankSlots || state.banks[slot].empty()) return 0;
    unloadSlot(state, slot);
    --state.bankCount;
    return 0;
}

// Answers the first slot from 1 with no banks; slot 0 is kept as the spare.
uint32_t PuxFreeSoundBankSlot() {
    const SoundState& state = soundState();
    for (uint32_t slot = 1; slot < SoundBankSlots; ++slot)
        if (state.banks[slot].empty()) return slot;
    PuxLogWarning("Loading too many FMOD banks.");
    return 0;
}

void PuxFlushSoundSampleLoading() {
    if (!PuxIsSoundAvailable()) return;
    PuxSoundLogErrorAt(FMOD_Studio_System_FlushSampleLoading(soundState().studio), 11);
}

// Events.

namespace {

// A linear search over the names; 0 means the path has no id yet.
int32_t findSoundEventId(const SoundState& state, const char* path) {
    for (const auto& entry : state.eventNames)
        if (std::strcmp(entry.second->cString(), path) == 0) return entry.first;
    return 0;
}

} // namespace

// The same path always gets back its id. A new path takes the next id, and when a wrap reuses an
// id, its old name is released and its cached description dropped, so the new path is looked up on
// its first play.
int32_t PuxSoundEventId(PuxString* path) {
    SoundState& state = soundState();
    if (path == nullptr || !PuxIsSoundAvailable()) return 0;
    if (const int32_t known = findSoundEventId(state, path->cString()); known != 0) return known;
    const int32_t id = takeId(state.eventIds);
    PuxRelease(state.eventNames[id]);
    state.eventNames[id] = PuxNewKept<PuxString>(path);
    state.eventDescriptions.erase(id);
    return id;
}

int32_t PuxSoundEventIdNamed(const char* path) {
    if (path == nullptr) return 0;
    return PuxSoundEventId(PuxNew<PuxString>(path));
}

PuxString* PuxSoundEventName(int32_t eventId, PuxString* defaultName) {
    if (!PuxIsSoundAvailable()) return defaultName;
    const SoundState& state = soundState();
    auto found = state.eventNames.find(eventId);
    if (found == state.eventNames.end()) return defaultName;
    // The stored name is retained and autoreleased, so it outlives a later reuse of its id;
    // unknown ids and an unavailable system answer defaultName.
    return PuxAutorelease(PuxRetain(found->second));
}

bool PuxHasSoundEvent(const char* path) {
    if (path == nullptr || !PuxIsSoundAvailable()) return false;
    FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
    // Only asks the sound system, without taking an id or caching the description.
    return FMOD_Studio_System_GetEvent(soundState().studio, path, &description) == FMOD_OK;
}

// Cached descriptions are answered at once. Otherwise the event is looked up by its name, given
// the event callback and cached until a bank unload clears the cache. An id without a name warns
// only while event warnings are on.
FMOD_STUDIO_EVENTDESCRIPTION* PuxSoundEventDescription(int32_t eventId) {
    if (!PuxIsSoundAvailable()) return nullptr;
    SoundState& state = soundState();
    if (auto cached = state.eventDescriptions.find(eventId); cached != state.eventDescriptions.end())
        return cached->second;
    auto name = state.eventNames.find(eventId);
    if (name == state.eventNames.end()) {
        if (state.eventWarnings) PuxLogWarning("PuxSoundFMOD can't find event %d", eventId);
        return nullptr;
    }
    FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
    if (FMOD_Studio_System_GetEvent(state.studio, name->second->cString(), &description) != FMOD_OK)
        return nullptr;
    PuxSoundLogErrorAt(
        FMOD_Studio_EventDescription_SetCallback(description, PuxSoundEventCallback, SoundEventCallbackMask),
        12);
    state.eventDescriptions[eventId] = description;
    return description;
}

// Always passes a position, so a 3D event is placed, and no volume is set.
int32_t PuxPlaySoundEvent(int32_t eventId, float x, float y, float z, bool persistent) {
    if (!PuxIsSoundAvailable() || eventId == 0) return 0;
    logPlaying(eventId);
    FMOD_STUDIO_EVENTDESCRIPTION* description = PuxSoundEventDescription(eventId);
    if (description == nullptr) return 0;
    const float position[3] = {x, y, z};
    return finishPlay(startInstance(description, position, -1.0f), persistent);
}

// Passes no position, so the volume applies, with -1 leaving the event's own. Unlike
// PuxPlaySoundEvent it warns when the event can't be found.
int32_t PuxLoadSoundEvent(int32_t eventId, float volume, bool persistent) {
    if (!PuxIsSoundAvailable() || eventId == 0) return 0;
    logPlaying(eventId);
    FMOD_STUDIO_EVENTDESCRIPTION* description = PuxSoundEventDescription(eventId);
    if (description == nullptr) {
        PuxString* name = PuxSoundEventName(eventId, nullptr);
        PuxLogWarning("Can't load FMOD event %@", name != nullptr ? name : PuxNew<PuxString>("UNKNOWN"));
        return 0;
    }
    return finishPlay(startInstance(description, nullptr, volume), persistent);
}

int32_t PuxPlaySoundEventDefault(int32_t eventId, bool persistent) {
    return PuxLoadSoundEvent(eventId, -1.0f, persistent);
}

// Bypasses ids and the description cache: the callback is set again on each call, and the instance
// is never tracked as local.
int32_t PuxPlaySoundEventNamed(const char* path) {
    if (!PuxIsSoundAvailable() || path == nullptr) return 0;
    if (soundState().logLevel.load() != 0) PuxLogInfo("FMOD Playing %s", path);
    FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
    if (PuxSoundLogErrorFor(FMOD_Studio_System_GetEvent(soundState().studio, path, &description), path) !=
        FMOD_OK)
        return 0;
    PuxSoundLogErrorAt(
        FMOD_Studio_EventDescription_SetCallback(description, PuxSoundEventCallback, SoundEventCallbackMask),
        36);
    return finishPlay(startInstance(description, nullptr, -1.0f), true);
}

// Instances.

int32_t PuxRegisterSoundInstance(FMOD_STUDIO_EVENTINSTANCE* instance) {
    SoundState& state = soundState();
    const int32_t id = takeId(state.instanceIds);
    PuxSoundLogErrorAt(FMOD_Studio_EventInstance_SetUserData(instance, reinterpret_cast<void*>(intptr_t(id))),
                       40);
    std::lock_guard<std::mutex> guard(state.mutex);
    state.instances.emplace(id, instance);
    return id;
}

FMOD_STUDIO_EVENTINSTANCE* PuxSoundInstance(int32_t instanceId) {
    SoundState& state = soundState();
    std::lock_guard<std::mutex> guard(state.mutex);
    auto found = state.instances.find(instanceId);
    return found != state.instances.end() ? found->second : nullptr;
}

bool PuxSoundInstanceExists(int32_t instanceId) {
    SoundState& state = soundState();
    std::lock_guard<std::mutex> guard(state.mutex);
    return state.instances.count(instanceId) != 0;
}

// Maps the instance back to its id through the user data and erases it; an id already gone is a
// no-op. It answers FMOD_OK in every case, including when the user data can't be read.
FMOD_RESULT PuxForgetSoundInstance(unsigned int, FMOD_STUDIO_EVENTINSTANCE* event, void*) {
    void* userData = nullptr;
    if (FMOD_Studio_EventInstance_GetUserData(event, &userData) != FMOD_OK) return FMOD_OK;
    const int32_t id = int32_t(reinterpret_cast<intptr_t>(userData));
    SoundState& state = soundState();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.instances.erase(id);
    return FMOD_OK;
}

// An unknown id is ignored. The stop lets the event fade out.
void PuxStopSound(int32_t instanceId) {
    if (!PuxIsSoundAvailable()) return;
    if (FMOD_STUDIO_EVENTINSTANCE* instance = PuxSoundInstance(instanceId))
        PuxSoundLogErrorAt(FMOD_Studio_EventInstance_Stop(instance, FMOD_STUDIO_STOP_ALLOWFADEOUT), 41);
}

// Answers 0 when sound is unavailable, FMOD_ERR_INVALID_HANDLE for an unknown id, else the sound
// system's result.
int32_t PuxSetSoundVolume(int32_t instanceId, float volume) {
    if (!PuxIsSoundAvailable()) return 0;
    FMOD_STUDIO_EVENTINSTANCE* instance = PuxSoundInstance(instanceId);
    if (instance == nullptr) return FMOD_ERR_INVALID_HANDLE;
    return PuxSoundLogErrorAt(FMOD_Studio_EventInstance_SetVolume(instance, volume), 42);
}

int32_t PuxSetSoundPosition(int32_t instanceId, float x, float y, float z) {
    if (!PuxIsSoundAvailable()) return 0;
    FMOD_STUDIO_EVENTINSTANCE* instance = PuxSoundInstance(instanceId);
    if (instance == nullptr) return FMOD_ERR_INVALID_HANDLE;
    const FMOD_3D_ATTRIBUTES attributes = gameAttributes(x, y, z);
    return PuxSoundLogErrorAt(FMOD_Studio_EventInstance_Set3DAttributes(instance, &attributes), 43);
}

void PuxTrackLocalSound(int32_t instanceId) {
    SoundState& state = soundState();
    // Once the set reaches LocalSoundPurgeCount, ids no longer registered are dropped first, which
    // bounds its growth.
    if (state.localSounds.size() >= LocalSoundPurgeCount) PuxPurgeLocalSounds();
    state.localSounds.insert(instanceId);
}

void PuxPurgeLocalSounds() {
    SoundState& state = soundState();
    // The lock guards the reads of instances; localSounds itself is used only on the main thread.
    std::lock_guard<std::mutex> guard(state.mutex);
    std::erase_if(state.localSounds, [&](int32_t id) { return state.instances.count(id) == 0; });
}

void PuxStopTrackedSounds() {
    SoundState& state = soundState();
    // A moved-from set is valid but unspecified, so the clear guarantees the set starts empty.
    const std::set<int32_t> tracked = std::move(state.localSounds);
    state.localSounds.clear();
    for (int32_t id : tracked)
        PuxStopSound(id);
}

// Null or "master" stops every event through the master bus, else only the named bus.
void PuxStopAllSounds(const char* bus, bool fadeOut) {
    if (!PuxIsSoundAvailable()) return;
    SoundState& state = soundState();
    const std::string path = busPath(bus, true);
    if (FMOD_STUDIO_BUS* found = findBus(path))
        PuxSoundLogErrorAt(FMOD_Studio_Bus_StopAllEvents(found, fadeOut ? FMOD_STUDIO_STOP_ALLOWFADEOUT
                                                                        : FMOD_STUDIO_STOP_IMMEDIATE),
                           44);
    // Only stopping everything forgets everything: the instances of another bus still play.
    if (path != "bus:/") return;
    state.localSounds.clear();
    forgetAllInstances();
}

// Buses, the master volume, parameters and the listener.

float PuxGetSoundBusVolume(const char* name) {
    // "master" reads the master VCA, any other name reads a bus. Every failure answers 0, the same
    // as a silent bus.
    if (!PuxIsSoundAvailable()) return 0.0f;
    float volume = 0.0f;
    if (name != nullptr && std::strcmp(name, "master") == 0) {
        FMOD_STUDIO_VCA* vca = nullptr;
        if (PuxSoundLogErrorFor(FMOD_Studio_System_GetVCA(soundState().studio, "vca:/master", &vca), name) !=
                FMOD_OK ||
            PuxSoundLogErrorFor(FMOD_Studio_VCA_GetVolume(vca, &volume, nullptr), name) != FMOD_OK)
            return 0.0f;
        return volume;
    }
    FMOD_STUDIO_BUS* bus = findBus(busPath(name, false));
    if (bus == nullptr ||
        PuxSoundLogErrorFor(FMOD_Studio_Bus_GetVolume(bus, &volume, nullptr), name) != FMOD_OK)
        return 0.0f;
    return volume;
}

// The requested volume is answered once the VCA or bus was found, even when setting it failed and
// was logged.
float PuxSetSoundBusVolume(const char* name, float volume) {
    if (!PuxIsSoundAvailable()) return 0.0f;
    if (name != nullptr && std::strcmp(name, "master") == 0) {
        FMOD_STUDIO_VCA* vca = nullptr;
        if (PuxSoundLogErrorFor(FMOD_Studio_System_GetVCA(soundState().studio, "vca:/master", &vca), name) !=
            FMOD_OK)
            return 0.0f;
        PuxSoundLogErrorFor(FMOD_Studio_VCA_SetVolume(vca, volume), name);
        return volume;
    }
    FMOD_STUDIO_BUS* bus = findBus(busPath(name, false));
    if (bus == nullptr) return 0.0f;
    PuxSoundLogErrorFor(FMOD_Studio_Bus_SetVolume(bus, volume), name);
    return volume;
}

// Each bus keeps a word of pause bits, with "*" as the master's key, and stays paused while any
// bit is set. For example, setting 1 and then 2 gives 3; clearing 1 leaves 2, still paused;
// clearing 2 resumes.
void PuxSetSoundBusState(const char* name, bool set, int32_t bits) {
    if (!PuxIsSoundAvailable()) return;
    SoundState& state = soundState();
    const bool master = name == nullptr || std::strcmp(name, "master") == 0;
    const char* key = master ? "*" : name;
    if (state.busStates == nullptr) state.busStates = PuxNewKept<PuxDictionary>();
    int32_t word = state.busStates->intForKey(key, 0);
    word = set ? (word | bits) : (word & ~bits);
    state.busStates->setIntForKey(key, word);
    if (FMOD_STUDIO_BUS* bus = findBus(busPath(name, true)))
        PuxSoundLogErrorFor(FMOD_Studio_Bus_SetPaused(bus, word != 0), key);
}

int32_t PuxSetSoundBusMuted(const char* name, bool muted) {
    if (!PuxIsSoundAvailable()) return 0;
    FMOD_STUDIO_BUS* bus = findBus(busPath(name, false));
    // A missing bus answers FMOD_ERR_EVENT_NOTFOUND.
    if (bus == nullptr) return FMOD_ERR_EVENT_NOTFOUND;
    return PuxSoundLogErrorAt(FMOD_Studio_Bus_SetMute(bus, muted), 50);
}

// Id -1 sets a global parameter, and 0 sets nothing. Any other id sets the instance's parameter
// and, when that fails, the global parameter of the same name; the warning carries the instance's
// error. Quiet answers 0 even on failure.
int32_t PuxSetSoundParameter(int32_t instanceId, const char* name, float value, bool quiet) {
    if (!PuxIsSoundAvailable() || name == nullptr) return 0;
    FMOD_STUDIO_SYSTEM* studio = soundState().studio;
    if (instanceId == -1) {
        const FMOD_RESULT result = FMOD_Studio_System_SetParameterByName(studio, name, value, 0);
        if (result == FMOD_OK || quiet) return 0;
        PuxLogWarning("Unknown global param %s (%s)", name, FMOD_ErrorString(result));
        return 1;
    }
    if (instanceId == 0) return 0;
    const FMOD_RESULT result =
        FMOD_Studio_EventInstance_SetParameterByName(PuxSoundInstance(instanceId), name, value, 0);
    if (result == FMOD_OK) return 0;
    FMOD_Studio_System_SetParameterByName(studio, name, value, 0);
    if (quiet) return 0;
    PuxLogWarning("Unknown param %s (%s)", name, FMOD_ErrorString(result));
    return 1;
}

// Id -1 skips the instance step, because the result starts as a failure, and goes straight to the
// global label. Answers 1 only when both attempts failed.
int32_t PuxSetSoundParameterLabel(int32_t instanceId, const char* name, const char* label, bool quiet) {
    if (!PuxIsSoundAvailable() || name == nullptr || instanceId == 0) return 0;
    FMOD_STUDIO_SYSTEM* studio = soundState().studio;
    FMOD_RESULT result = FMOD_ERR_EVENT_NOTFOUND;
    if (instanceId != -1)
        result = FMOD_Studio_EventInstance_SetParameterByNameWithLabel(PuxSoundInstance(instanceId), name,
                                                                       label, 0);
    if (result == FMOD_OK) return 0;
    result = FMOD_Studio_System_SetParameterByNameWithLabel(studio, name, label, 0);
    if (result == FMOD_OK) return 0;
    if (!quiet) {
        if (instanceId == -1)
            PuxLogWarning("Unknown global param %s:%s", name, label != nullptr ? label : "");
        else
            PuxLogWarning("Unknown param %s:%s", name, label != nullptr ? label : "");
    }
    return 1;
}

int32_t PuxSetSoundListener(float x, float y, float z) {
    if (!PuxIsSoundAvailable()) return 0;
    // The listener gets the same axis swap as the events, so positions and listener agree.
    const FMOD_3D_ATTRIBUTES attributes = gameAttributes(x, y, z);
    return PuxSoundLogErrorAt(
        FMOD_Studio_System_SetListenerAttributes(soundState().studio, 0, &attributes, nullptr), 51);
}

FMOD_STUDIO_SYSTEM* PuxSoundStudioSystem() {
    return soundState().studio;
}

// Error logging.

FMOD_RESULT PuxSoundLogError(FMOD_RESULT result) {
    // All three loggers answer the result unchanged, so a call can be wrapped and still compared
    // with FMOD_OK.
    if (result != FMOD_OK) PuxLogWarning("FMOD error! (%d) %s\n", int(result), FMOD_ErrorString(result));
    return result;
}

// The site number tells which call failed; the callers pass a fixed number for each call.
FMOD_RESULT PuxSoundLogErrorAt(FMOD_RESULT result, int32_t site) {
    if (result != FMOD_OK)
        PuxLogWarning("FMOD error! (%d) %s (%d)\n", int(result), FMOD_ErrorString(result), site);
    return result;
}

FMOD_RESULT PuxSoundLogErrorFor(FMOD_RESULT result, const char* name) {
    if (result != FMOD_OK)
        PuxLogWarning("FMOD error! (%d) %s (%s)\n", int(result), FMOD_ErrorString(result),
                      name != nullptr ? name : "");
    return result;
}
