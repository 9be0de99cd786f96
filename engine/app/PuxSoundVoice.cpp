// The sound service's voice lines with their programmer-sound callback, the debug figures and
// text, and the file callbacks through which banks stream from the packs. The callbacks run on
// the sound system's threads: they copy what they need under the sound mutex and call the sound
// system only after dropping it.
#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxSound.h"
#include "engine/app/PuxSoundState.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include "sys/fmod/FmodCore.h"
#include "sys/fmod/FmodStudio.h"

#include <cstdio>
#include <cstring>

using namespace PuxSoundInternal;

namespace {

// The highest line playVoiceLine accepts; a larger line is refused before any id is taken.
constexpr int32_t HighestVoiceLine = 6;
// Size of the stack buffer PuxSoundDebugText writes into; channel lines that would not fit are
// dropped.
constexpr size_t DebugTextSize = 4096;
// Added to the mode the bank reports for each voice sound: looped, kept compressed in memory, and
// opened without blocking the calling thread.
constexpr FMOD_MODE ProgrammerSoundMode = FMOD_LOOP_NORMAL | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_NONBLOCKING;

// Turns back into a script id the value playVoiceLine stored as the instance's user data; 0 when
// the user data cannot be read.
int32_t instanceIdOf(FMOD_STUDIO_EVENTINSTANCE* event) {
    void* userData = nullptr;
    if (FMOD_Studio_EventInstance_GetUserData(event, &userData) != FMOD_OK) return 0;
    return int32_t(reinterpret_cast<intptr_t>(userData));
}

// Shared by both voice entry points, with eventFormat choosing the plain or spatialized event. The
// instance is registered before Start and released right after it, and Release lets the instance
// play on until it stops.
int32_t playVoiceLine(int32_t line, const char* key, const char* eventFormat) {
    if (line > HighestVoiceLine || key == nullptr || !PuxIsSoundAvailable()) return 0;
    SoundState& state = soundState();
    // Taken before any check can fail, so a failed play still uses up one id of the range.
    const int32_t id = takeId(state.instanceIds);
    // The callback later reads core, studio and key from this record, not from the module state.
    VoiceRecord record{state.core, state.studio, key};

    FMOD_STUDIO_SOUND_INFO info{};
    // Fails early for a key with no sound info; the callback fetches the info again when it builds
    // the sound.
    if (FMOD_Studio_System_GetSoundInfo(state.studio, key, &info) != FMOD_OK) return 0;
    char path[64];
    std::snprintf(path, sizeof path, eventFormat, line);
    FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
    if (PuxSoundLogErrorFor(FMOD_Studio_System_GetEvent(state.studio, path, &description), key) != FMOD_OK)
        return 0;
    // Set on the shared description on every play, with the same mask ordinary plays use, so
    // neither replaces the events the other needs.
    if (PuxSoundLogErrorFor(FMOD_Studio_EventDescription_SetCallback(description, PuxSoundEventCallback,
                                                                     SoundEventCallbackMask),
                            key) != FMOD_OK)
        return 0;
    FMOD_STUDIO_EVENTINSTANCE* instance = nullptr;
    if (PuxSoundLogErrorFor(FMOD_Studio_EventDescription_CreateInstance(description, &instance), key) !=
        FMOD_OK)
        return 0;
    // The record is in place before the start, so that the sound system finds it whenever it
    // asks for the programmer sound.
    {
        // Both entries go in together, under the mutex, because the callback can run on a sound
        // thread as soon as Start is called.
        std::lock_guard<std::mutex> guard(state.mutex);
        state.instances[id] = instance;
        state.voices[id] = std::move(record);
    }
    FMOD_RESULT result = PuxSoundLogErrorFor(
        FMOD_Studio_EventInstance_SetUserData(instance, reinterpret_cast<void*>(intptr_t(id))), key);
    if (result == FMOD_OK) result = PuxSoundLogErrorFor(FMOD_Studio_EventInstance_Start(instance), key);
    // Runs even when SetUserData or Start failed, so the instance handle is handed back to the
    // sound system in every case.
    const FMOD_RESULT released = PuxSoundLogErrorFor(FMOD_Studio_EventInstance_Release(instance), key);
    // Any failure removes both entries again and answers 0; the id taken is not handed back to the
    // range.
    if (result != FMOD_OK || released != FMOD_OK) {
        std::lock_guard<std::mutex> guard(state.mutex);
        state.instances.erase(id);
        state.voices.erase(id);
        return 0;
    }
    // Tracked like any other sound that is not persistent, so PuxStopTrackedSounds reaches it.
    PuxTrackLocalSound(id);
    return id;
}

} // namespace

int32_t PuxPlayTalkie(int32_t line, const char* key) {
    return playVoiceLine(line, key, "event:/vo%d");
}

int32_t PuxPlayTalkieSpatialized(int32_t line, const char* key) {
    return playVoiceLine(line, key, "event:/vo%d_spatialized");
}

// Runs on a sound thread for each type in SoundEventCallbackMask. An instance with no voice
// record, such as an ordinary play, leaves record empty with studio null.
FMOD_RESULT PuxSoundEventCallback(unsigned int type, FMOD_STUDIO_EVENTINSTANCE* event, void* parameters) {
    SoundState& state = soundState();
    const int32_t id = instanceIdOf(event);
    VoiceRecord record;
    {
        std::lock_guard<std::mutex> guard(state.mutex);
        // Copied so the record stays usable after the mutex is dropped, even if another callback
        // erases it.
        if (auto found = state.voices.find(id); found != state.voices.end()) record = found->second;
    }
    // Read only for the two programmer-sound types.
    auto* properties = static_cast<FMOD_STUDIO_PROGRAMMER_SOUND_PROPERTIES*>(parameters);

    if (type == FMOD_STUDIO_EVENT_CALLBACK_CREATE_PROGRAMMER_SOUND) {
        FMOD_STUDIO_SOUND_INFO info{};
        // With no record or no sound info the voice record is dropped and the event is told the
        // sound was not found.
        if (properties == nullptr || record.studio == nullptr ||
            FMOD_Studio_System_GetSoundInfo(record.studio, record.key.c_str(), &info) != FMOD_OK) {
            std::lock_guard<std::mutex> guard(state.mutex);
            state.voices.erase(id);
            return FMOD_ERR_EVENT_NOTFOUND;
        }
        FMOD_SOUND* sound = nullptr;
        const FMOD_MODE mode = info.mode | ProgrammerSoundMode;
        // The stream flag is read on each call: a stream reads its data while it plays, a sound
        // loads it whole first.
        const FMOD_RESULT result =
            state.streamSounds.load()
                ? FMOD_System_CreateStream(record.core, info.name_or_data, mode, &info.exinfo, &sound)
                : FMOD_System_CreateSound(record.core, info.name_or_data, mode, &info.exinfo, &sound);
        if (PuxSoundLogErrorFor(result, record.key.c_str()) != FMOD_OK) {
            // No destroy callback follows a sound that was never made.
            std::lock_guard<std::mutex> guard(state.mutex);
            state.voices.erase(id);
            return result;
        }
        // The event now plays this sound; subsoundIndex picks the entry inside the bank's sound
        // data.
        properties->sound = sound;
        properties->subsoundIndex = info.subsoundindex;
        return FMOD_OK;
    }
    // The record's last use: it is erased, then the sound made on creation is released.
    if (type == FMOD_STUDIO_EVENT_CALLBACK_DESTROY_PROGRAMMER_SOUND) {
        {
            std::lock_guard<std::mutex> guard(state.mutex);
            state.voices.erase(id);
        }
        if (properties != nullptr && properties->sound != nullptr)
            PuxSoundLogErrorAt(FMOD_Sound_Release(properties->sound), 60);
        return FMOD_OK;
    }
    // Tested as bits, so either type removes the id from the instance table.
    if ((type & (FMOD_STUDIO_EVENT_CALLBACK_STOPPED | FMOD_STUDIO_EVENT_CALLBACK_DESTROYED)) != 0) {
        std::lock_guard<std::mutex> guard(state.mutex);
        state.instances.erase(id);
    }
    return FMOD_OK;
}

// Debug figures.

int32_t PuxSoundChannelStats(int32_t channel, PuxSoundChannelRecord* out) {
    // The record is cleared first, so a call that fails later leaves zeros and an empty name.
    if (out == nullptr) return 0;
    *out = PuxSoundChannelRecord{};
    if (!PuxIsSoundAvailable()) return 0;
    FMOD_SYSTEM* core = soundState().core;
    // Channel -1 gives the system-wide figures; when both calls fail, the CPU call's result is
    // returned.
    if (channel == -1) {
        FMOD_RESULT result = PuxSoundLogErrorAt(FMOD_System_GetCPUUsage(core, &out->cpu), 61);
        int current = 0, largest = 0;
        const FMOD_RESULT memory = PuxSoundLogErrorAt(FMOD_Memory_GetStats(&current, &largest, 0), 62);
        out->memory = current;
        out->memoryMax = largest;
        return result != FMOD_OK ? result : memory;
    }
    // Each query returns on its first failure, leaving the fields after it zeroed.
    FMOD_CHANNEL* handle = nullptr;
    FMOD_RESULT result = FMOD_System_GetChannel(core, channel, &handle);
    if (result != FMOD_OK) return result;
    FMOD_BOOL playing = 0, paused = 0;
    FMOD_SOUND* sound = nullptr;
    if ((result = FMOD_Channel_IsPlaying(handle, &playing)) != FMOD_OK) return result;
    if ((result = FMOD_Channel_GetCurrentSound(handle, &sound)) != FMOD_OK) return result;
    // A channel with no current sound keeps the empty name.
    if (sound != nullptr &&
        (result = FMOD_Sound_GetName(sound, out->soundName, sizeof out->soundName)) != FMOD_OK)
        return result;
    if ((result = FMOD_Channel_GetVolume(handle, &out->volume)) != FMOD_OK) return result;
    if ((result = FMOD_Channel_GetPaused(handle, &paused)) != FMOD_OK) return result;
    out->playing = playing != 0;
    out->paused = paused != 0;
    return FMOD_OK;
}

PuxString* PuxSoundDebugText(bool compact) {
    if (!PuxIsSoundAvailable()) return PuxEmptyString();
    PuxSoundChannelRecord figures;
    PuxSoundChannelStats(-1, &figures);
    const FMOD_CPU_USAGE& cpu = figures.cpu;
    // The total adds six CPU parts, while the long text lists only four of them.
    const double total =
        double(cpu.dsp) + cpu.stream + cpu.geometry + cpu.update + cpu.convolution1 + cpu.convolution2;
    char text[DebugTextSize];
    if (compact) {
        std::snprintf(text, sizeof text, "cpu: %.1f - mem: %d - max: %d", total, figures.memory,
                      figures.memoryMax);
    } else {
        // snprintf returns the length it would have written, so a cut-off header leaves used at or
        // past the buffer size and no channel lines are added.
        size_t used = size_t(std::snprintf(
            text, sizeof text,
            "cpu: %.1f\ndps: %.1f\nupdate: %.1f\nstream: %.1f\ngeometry: %.1f\nmem: %d\nmax: %d\n\n", total,
            double(cpu.dsp), double(cpu.update), double(cpu.stream), double(cpu.geometry), figures.memory,
            figures.memoryMax));
        const int32_t channels = PuxGetSoundMaxChannels();
        // Channels whose stats fail or that are not playing are skipped.
        for (int32_t index = 0; index < channels && used < sizeof text; ++index) {
            PuxSoundChannelRecord channel;
            if (PuxSoundChannelStats(index, &channel) != FMOD_OK || !channel.playing) continue;
            const int written = std::snprintf(text + used, sizeof text - used, "%02d %8s     %s\n", index,
                                              channel.paused ? "PAUSED" : "PLAYING", channel.soundName);
            // A line that does not fit is left out whole.
            if (written < 0 || size_t(written) >= sizeof text - used) {
                // Cuts off the partial line snprintf wrote, so the text ends after the last whole
                // line.
                text[used] = 0;
                break;
            }
            used += size_t(written);
        }
    }
    // Reached only when the first write produced nothing.
    if (text[0] == 0) return PuxEmptyString();
    return PuxNew<PuxString>(text);
}

// File callbacks over the pack streams.

FMOD_RESULT PuxSoundFileOpen(const char* name, unsigned int* filesize, void** handle, void* userdata) {
    // Runs on a sound thread, which is why the log level is atomic.
    if (soundState().logLevel.load() > 2) PuxLogDebug("FMOD Opening '%s", name != nullptr ? name : "");
    PuxPackFileHandle* file = nullptr;
    uint32_t size = 0;
    // Any failure of the pack open is reported as file not found; handle must be present to
    // receive the pack handle.
    if (handle == nullptr || PuxPackFileOpen(name, &size, &file, userdata) != 0)
        return FMOD_ERR_FILE_NOTFOUND;
    if (filesize != nullptr) *filesize = size;
    *handle = file;
    return FMOD_OK;
}

FMOD_RESULT PuxSoundFileClose(void* handle, void*) {
    if (soundState().logLevel.load() > 2) PuxLogDebug("FMOD Closing");
    return PuxPackFileClose(static_cast<PuxPackFileHandle*>(handle)) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT PuxSoundFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                             void*) {
    if (soundState().logLevel.load() > 2) PuxLogDebug("FMOD Reading %d bytes", int(sizebytes));
    uint32_t got = 0;
    // The bytes read are passed on even when the read fails.
    const int32_t status = PuxPackFileRead(static_cast<PuxPackFileHandle*>(handle), buffer, sizebytes, &got);
    if (bytesread != nullptr) *bytesread = got;
    if (status != 0) return FMOD_ERR_FILE_BAD;
    // A short read is reported as end of data, the answer the sound system expects at the end of a
    // file.
    return got < sizebytes ? FMOD_ERR_FILE_ENDOFDATA : FMOD_OK;
}

FMOD_RESULT PuxSoundFileSeek(void* handle, unsigned int pos, void*) {
    if (soundState().logLevel.load() > 2) PuxLogDebug("FMOD Seeking to %d", int(pos));
    // Any pack seek failure is reported as a failed seek.
    return PuxPackFileSeek(static_cast<PuxPackFileHandle*>(handle), pos) == 0 ? FMOD_OK
                                                                              : FMOD_ERR_FILE_COULDNOTSEEK;
}
