// The sound service: free functions over one module state that drive the studio and core sound
// systems. Banks stream from the packs, event paths and instances become small integer ids for
// scripts, and buses, parameters, the listener and voice lines are set through them. The sound
// system calls back on its own threads; the instance table and the voice records are shared with
// those callbacks under the sound mutex, and no sound-system call is made while it is held.
#pragma once

#include "sys/fmod/FmodCommon.h"

#include <cstdint>

class PuxString;
struct FMOD_STUDIO_SYSTEM;
struct FMOD_STUDIO_EVENTDESCRIPTION;
struct FMOD_STUDIO_EVENTINSTANCE;

// Ids are taken from `next`, which then advances by one and goes back to `first` past `last`.
struct PuxSoundIdRange {
    int32_t first;
    int32_t last;
    int32_t next;
};

// What PuxSoundChannelStats fills: for no channel the figures, for a channel its state.
struct PuxSoundChannelRecord {
    FMOD_CPU_USAGE cpu;
    int32_t memory;
    int32_t memoryMax;
    bool playing;
    char soundName[256];
    float volume;
    bool paused;
};

// Start and stop. PuxInitSound: status 0, also when not enabled or already started (then nothing
// happens); 1 after a fatal error of creation or start-up. PuxShutdownSound stops every event,
// releases the systems and forgets every bank slot.
int32_t PuxInitSound(bool enabled);
void PuxShutdownSound();
// Started and at least one bank loaded. The calls that act on the sound system do nothing and
// answer 0, null or false while this is false; the table lookups and the accessors work always.
bool PuxIsSoundAvailable();
// Once a frame: moves the sound system on and delivers its callbacks.
void PuxUpdateSound();
void PuxSetSoundIdRanges(PuxSoundIdRange events, PuxSoundIdRange instances);
// The log level (0 quiet; non-zero logs plays and bank loads; above 2 also file access). A level
// of 0 or more replaces it and turns the missing-event warnings on for a non-zero level; -1 only
// reads. Returns the level in force.
int32_t PuxSoundLogLevel(int32_t level);
void PuxSetSoundEventWarnings(bool on);
bool PuxSoundEventWarnings();
int32_t PuxGetSoundMaxChannels();

// The key given to the sound system at start-up; it must be the key the banks were built with.
// PuxSoundDefaultBankKey unless replaced (null restores it). Never logged.
const char* PuxSoundBankKey();
void PuxSetSoundBankKey(const char* key);

// Banks: NAME.bank, then NAME.strings.bank and NAME.assets.bank when they exist, all into one
// slot. Returns the slot, or all bits set on failure; flags value 2 lets a file fail without
// failing the call.
constexpr int32_t PuxSoundBankOptionalFiles = 2;
constexpr uint32_t PuxSoundBankFailed = 0xFFFFFFFFu;
uint32_t PuxLoadSoundBank(PuxString* name, int32_t flags);
uint32_t PuxLoadSoundBankNamed(const char* name, int32_t flags);
// Status 0, also for an empty slot; 1 when not started.
int32_t PuxUnloadSoundBank(uint32_t slot);
// The first empty slot among 1 to 9, else the spare slot 0 with a warning.
uint32_t PuxFreeSoundBankSlot();
void PuxFlushSoundSampleLoading();

// Events: a path keeps the id it was first given; 0 for null.
int32_t PuxSoundEventId(PuxString* path);
int32_t PuxSoundEventIdNamed(const char* path);
PuxString* PuxSoundEventName(int32_t eventId, PuxString* defaultName);
bool PuxHasSoundEvent(const char* path);
// Cached after the first use, with the instance-forgetting callback installed.
FMOD_STUDIO_EVENTDESCRIPTION* PuxSoundEventDescription(int32_t eventId);

// Plays; each returns the new instance id, or 0. A sound that is not persistent is tracked as a
// local sound. A volume of exactly -1 keeps the event's own volume.
int32_t PuxPlaySoundEvent(int32_t eventId, float x, float y, float z, bool persistent);
int32_t PuxLoadSoundEvent(int32_t eventId, float volume, bool persistent);
int32_t PuxPlaySoundEventDefault(int32_t eventId, bool persistent);
int32_t PuxPlaySoundEventNamed(const char* path);

// Instances: an id stays known until the sound system reports the instance stopped.
int32_t PuxRegisterSoundInstance(FMOD_STUDIO_EVENTINSTANCE* instance);
FMOD_STUDIO_EVENTINSTANCE* PuxSoundInstance(int32_t instanceId);
bool PuxSoundInstanceExists(int32_t instanceId);
// Stops with fade-out; the id stays known until the stop is reported.
void PuxStopSound(int32_t instanceId);
int32_t PuxSetSoundVolume(int32_t instanceId, float volume);
int32_t PuxSetSoundPosition(int32_t instanceId, float x, float y, float z);
// Local sounds: at 64 or more, the ids no longer known are dropped before one is added.
void PuxTrackLocalSound(int32_t instanceId);
void PuxPurgeLocalSounds();
void PuxStopTrackedSounds();
// Stops every event of the bus ("master" or null: the master bus), at once unless fading out.
// For the master bus every instance id and voice record is forgotten; the instances of another
// bus are forgotten as their stops are reported.
void PuxStopAllSounds(const char* bus, bool fadeOut);

// Buses ("master": the master volume, that is the VCA "vca:/master"; else "bus:/" and the name).
float PuxGetSoundBusVolume(const char* name);
float PuxSetSoundBusVolume(const char* name, float volume);
// Sets or clears bits of the bus's state word; the bus is paused while any bit is set.
void PuxSetSoundBusState(const char* name, bool set, int32_t bits);
int32_t PuxSetSoundBusMuted(const char* name, bool muted);

// Parameters of an instance, or with id -1 the global ones: status 0 or 1 (see the source).
int32_t PuxSetSoundParameter(int32_t instanceId, const char* name, float value, bool quiet);
int32_t PuxSetSoundParameterLabel(int32_t instanceId, const char* name, const char* label, bool quiet);
// The game's (x, y, z) is the sound system's (x, z, y): the game's plane is its horizontal plane.
int32_t PuxSetSoundListener(float x, float y, float z);

// Voice lines 1 to 6: the event "event:/vo%d" (or "event:/vo%d_spatialized") whose programmer
// instrument plays the audio of the key. The instance id, or 0.
int32_t PuxPlayTalkie(int32_t line, const char* key);
int32_t PuxPlayTalkieSpatialized(int32_t line, const char* key);

// Debug figures: channel -1 for the CPU and memory figures, else that channel's state. Status 0,
// else the failing call's result.
int32_t PuxSoundChannelStats(int32_t channel, PuxSoundChannelRecord* out);
// "cpu: ... - mem: ... - max: ..." when compact, else the figures and the playing channels.
PuxString* PuxSoundDebugText(bool compact);

// The running studio system (null when stopped), for the debug windows and tests.
FMOD_STUDIO_SYSTEM* PuxSoundStudioSystem();

// Callbacks given to the sound system.
FMOD_RESULT PuxForgetSoundInstance(unsigned int type, FMOD_STUDIO_EVENTINSTANCE* event, void* parameters);
FMOD_RESULT PuxSoundEventCallback(unsigned int type, FMOD_STUDIO_EVENTINSTANCE* event, void* parameters);
FMOD_RESULT PuxSoundFileOpen(const char* name, unsigned int* filesize, void** handle, void* userdata);
FMOD_RESULT PuxSoundFileClose(void* handle, void* userdata);
FMOD_RESULT PuxSoundFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                             void* userdata);
FMOD_RESULT PuxSoundFileSeek(void* handle, unsigned int pos, void* userdata);

// Error logging: a warning "FMOD error! (code) text", with a call-site number or a name, when the
// result is not FMOD_OK; each returns the result.
FMOD_RESULT PuxSoundLogError(FMOD_RESULT result);
FMOD_RESULT PuxSoundLogErrorAt(FMOD_RESULT result, int32_t site);
FMOD_RESULT PuxSoundLogErrorFor(FMOD_RESULT result, const char* name);
inline bool PuxSoundOk(FMOD_RESULT result) {
    return result == FMOD_OK;
}
