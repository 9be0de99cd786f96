// Inside the sound service: the module state that its two source files share. The instance table
// and the voice records are guarded by the sound mutex; everything else is main-thread only,
// except the log level and the stream flag, which the sound system's threads read.
#pragma once

#include "engine/app/PuxSound.h"
#include "engine/app/PuxSoundBankKey.h"

#include "sys/fmod/FmodStudio.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class PuxDictionary;
struct FMOD_SYSTEM;
struct FMOD_STUDIO_BANK;

namespace PuxSoundInternal {

constexpr uint32_t SoundBankSlots = 10;
constexpr size_t LocalSoundPurgeCount = 64;
// What every event description reports to PuxSoundEventCallback: the programmer-sound events of
// voice lines, and the stop and destroy events through which any instance is forgotten once it
// ends. Ordinary plays and voice lines share descriptions, so both install the same callback.
constexpr uint32_t SoundEventCallbackMask =
    FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND | FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND |
    FMOD_STUDIO_EVENT_CALLBACK_STOPPED | FMOD_STUDIO_EVENT_CALLBACK_DESTROYED;

struct VoiceRecord {
    FMOD_SYSTEM* core = nullptr;
    FMOD_STUDIO_SYSTEM* studio = nullptr;
    std::string key;
};

struct SoundState {
    FMOD_STUDIO_SYSTEM* studio = nullptr;
    FMOD_SYSTEM* core = nullptr;
    bool started = false;
    bool fileSystemInstalled = false;
    // Every file a slot loaded (a bank may come in three), so that all of them unload with it.
    std::array<std::vector<FMOD_STUDIO_BANK*>, SoundBankSlots> banks;
    int32_t bankCount = 0;
    std::atomic<int32_t> logLevel{0};
    bool eventWarnings = true;
    std::atomic<bool> streamSounds{true};
    int32_t channelCount = 64;
    std::string bankKey = PuxSoundDefaultBankKey;
    std::map<int32_t, PuxString*> eventNames; // retained
    std::map<int32_t, FMOD_STUDIO_EVENTDESCRIPTION*> eventDescriptions;
    std::set<int32_t> localSounds;
    PuxDictionary* busStates = nullptr; // retained; bus name ("*" for the master bus) to state bits
    PuxSoundIdRange eventIds{200000, 2147483647, 200000};
    PuxSoundIdRange instanceIds{200000, 2147483647, 200000};

    std::mutex mutex;
    std::map<int32_t, FMOD_STUDIO_EVENTINSTANCE*> instances; // guarded by mutex
    std::map<int32_t, VoiceRecord> voices;                   // guarded by mutex
};

SoundState& soundState();
// The next id of the range, which then advances and wraps.
int32_t takeId(PuxSoundIdRange& range);
// The sound system's 3-D attributes of a game position.
FMOD_3D_ATTRIBUTES gameAttributes(float x, float y, float z);
// Empties the instance table and the voice records.
void forgetAllInstances();

} // namespace PuxSoundInternal
