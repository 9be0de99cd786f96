// The core system's calls: version, file callbacks, sounds (from a sample block in memory or in
// a file), the CPU and memory figures and the channel records, which are the mixer's voices.
#include "sys/fmod/FmodCore.h"

#include "sys/fmod/FmodStudioState.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace FmodStandIn;

namespace {

// The stand-in's build number, reported beside the interface version.
constexpr unsigned int StandInBuildNumber = 1;

// A loaded bank's sound whose block lies exactly there, so that a sound made from a sound info
// shares its bank's sample instead of copying it.
const Sound* bankSoundAt(const StudioSystem& system, const uint8_t* data, size_t length) {
    for (const auto& entry : system.sounds) {
        const Sound& sound = *entry.second;
        if (sound.ownedByBank && sound.sample->block.data() == data && sound.sample->block.size() == length)
            return &sound;
    }
    return nullptr;
}

FMOD_RESULT registerSound(StudioSystem& system, std::unique_ptr<Sound> sound, FMOD_SOUND** out) {
    sound->handle = registerHandle(HandleKind::Sound, sound.get());
    if (sound->handle == 0) return FMOD_ERR_MEMORY;
    *out = asHandle<FMOD_SOUND>(sound->handle);
    system.sounds[sound->handle] = std::move(sound);
    return FMOD_OK;
}

FMOD_RESULT createSound(FMOD_SYSTEM* handle, const char* nameOrData, FMOD_MODE mode,
                        FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    if (sound != nullptr) *sound = nullptr;
    if (sound == nullptr || nameOrData == nullptr) return FMOD_ERR_INVALID_PARAM;
    if (exinfo != nullptr && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    // Either memory flag means `name_or_data` points at the block itself. Its length then comes
    // only from `exinfo->length`, so a missing exinfo or a length of 0 is refused.
    const bool inMemory = (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0;
    if (inMemory) {
        if (exinfo == nullptr || exinfo->length == 0) return FMOD_ERR_INVALID_PARAM;
        const auto* data = reinterpret_cast<const uint8_t*>(nameOrData);
        const size_t length = exinfo->length;
        // Memory needs no file callbacks, so the lookup, the check and the copy all happen within
        // one withInitialisedSystem call.
        return withInitialisedSystem(handle, HandleKind::CoreSystem, [&](StudioSystem& system) {
            // A match gets a new sound of its own, with the bank sound's name and sample, so the
            // bank's bytes are shared rather than copied.
            if (const Sound* shared = bankSoundAt(system, data, length))
                return registerSound(
                    system, std::make_unique<Sound>(&system, shared->name, shared->sample, false), sound);
            SampleFormat format;
            // Any other memory must hold exactly one valid sample block, or the call fails with
            // FMOD_ERR_FORMAT.
            if (!readSampleBlock(data, length, format)) return FMOD_ERR_FORMAT;
            // The bytes are copied into the SampleData and the name is left empty, so the caller
            // may free its memory once the call returns.
            auto sample = std::make_shared<SampleData>(format, std::vector<uint8_t>(data, data + length));
            return registerSound(system, std::make_unique<Sound>(&system, std::string(), sample, false),
                                 sound);
        });
    }

    // A file is read without the lock: the callbacks are the caller's code.
    FileCallbacks files;
    // Only the callbacks are taken out of the system here; the read below runs outside any
    // withInitialisedSystem call.
    FMOD_RESULT result = withInitialisedSystem(handle, HandleKind::CoreSystem, [&](StudioSystem& system) {
        files = system.files;
        return FMOD_OK;
    });
    if (result != FMOD_OK) return result;
    std::vector<uint8_t> bytes;
    // Without exinfo, the file is read from offset 0 with length 0, which reaches to its end.
    result = readFile(files, nameOrData, exinfo != nullptr ? exinfo->fileoffset : 0,
                      exinfo != nullptr ? exinfo->length : 0, bytes);
    if (result != FMOD_OK) return result;
    SampleFormat format;
    // The whole region that was read must be one sample block. Bytes after the frames make it
    // fail.
    if (!readSampleBlock(bytes.data(), bytes.size(), format)) return FMOD_ERR_FORMAT;
    auto sample = std::make_shared<SampleData>(format, std::move(bytes));
    // The system is looked up again rather than kept from the first call, because the read ran
    // outside it. A failure here returns that result, and the read bytes are dropped.
    return withInitialisedSystem(handle, HandleKind::CoreSystem, [&](StudioSystem& system) {
        return registerSound(system, std::make_unique<Sound>(&system, nameOrData, sample, false), sound);
    });
}

// Copies the mixer's record for the channel's voice out by value, so each getter reads it after
// the lookup has returned. On failure the record is left as the caller declared it.
FMOD_RESULT withChannel(FMOD_CHANNEL* handle, ChannelRecord& record) {
    return withObject<Channel>(handle, HandleKind::Channel, [&](Channel& channel) {
        record = channel.system->mixer->channel(channel.index);
        return FMOD_OK;
    });
}

} // namespace

FMOD_RESULT FMOD_System_GetVersion(FMOD_SYSTEM* handle, unsigned int* version, unsigned int* buildnumber) {
    // Only the handle's kind is checked, and both outputs are optional.
    return withObject<StudioSystem>(handle, HandleKind::CoreSystem, [&](StudioSystem&) {
        if (version != nullptr) *version = FMOD_VERSION;
        if (buildnumber != nullptr) *buildnumber = StandInBuildNumber;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_System_SetFileSystem(FMOD_SYSTEM* handle, FMOD_FILE_OPEN_CALLBACK useropen,
                                      FMOD_FILE_CLOSE_CALLBACK userclose, FMOD_FILE_READ_CALLBACK userread,
                                      FMOD_FILE_SEEK_CALLBACK userseek,
                                      FMOD_FILE_ASYNCREAD_CALLBACK userasyncread,
                                      FMOD_FILE_ASYNCCANCEL_CALLBACK userasynccancel, int blockalign) {
    return withObject<StudioSystem>(handle, HandleKind::CoreSystem, [&](StudioSystem& system) {
        // The asynchronous callbacks are refused before anything is stored, so a refused call
        // leaves the earlier callbacks in place.
        if (userasyncread != nullptr || userasynccancel != nullptr) return FMOD_ERR_UNSUPPORTED;
        // Either the whole set, or none to go back to the file system.
        const bool any = useropen || userclose || userread || userseek;
        const bool all = useropen && userclose && userread && userseek;
        // Example: giving open and read but a null close is refused, while four nulls store an
        // empty set.
        if (any && !all) return FMOD_ERR_INVALID_PARAM;
        // The whole set is replaced, and blockalign is stored just as it was given.
        system.files = FileCallbacks{useropen, userclose, userread, userseek, blockalign};
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_System_CreateSound(FMOD_SYSTEM* system, const char* name_or_data, FMOD_MODE mode,
                                    FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    return createSound(system, name_or_data, mode, exinfo, sound);
}

FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* name_or_data, FMOD_MODE mode,
                                     FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound) {
    // Only the mode gains the stream flag. createSound tests just the memory flags, so a stream
    // loads like any other sound.
    return createSound(system, name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* handle) {
    return withObject<Sound>(handle, HandleKind::Sound, [&](Sound& sound) {
        // A bank's own sounds cannot be released here. Only sounds made through createSound can
        // be.
        if (sound.ownedByBank) return FMOD_ERR_INVALID_PARAM;
        // Voices still playing it keep its sample.
        retireHandle(sound.handle);
        sound.system->sounds.erase(sound.handle);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Sound_GetName(FMOD_SOUND* handle, char* name, int namelen) {
    return withObject<Sound>(handle, HandleKind::Sound, [&](Sound& sound) {
        if (name == nullptr || namelen <= 0) return FMOD_ERR_INVALID_PARAM;
        // Example: with namelen 4 and the name "boom", 3 bytes "boo" are copied plus the
        // terminator; namelen 1 gives an empty string.
        const size_t length = std::min(sound.name.size(), size_t(namelen - 1));
        std::memcpy(name, sound.name.data(), length);
        name[length] = 0;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_System_GetCPUUsage(FMOD_SYSTEM* handle, FMOD_CPU_USAGE* usage) {
    return withInitialisedSystem(handle, HandleKind::CoreSystem, [&](StudioSystem& system) {
        if (usage == nullptr) return FMOD_ERR_INVALID_PARAM;
        *usage = FMOD_CPU_USAGE{};
        usage->dsp = system.mixer->dspUsage();
        usage->update = system.updateUsage;
        return FMOD_OK;
    });
}

// No system handle is taken, and the blocking flag is ignored.
FMOD_RESULT FMOD_Memory_GetStats(int* currentalloced, int* maxalloced, FMOD_BOOL) {
    size_t current, peak;
    memoryFigures(current, peak);
    // Each figure is clamped to INT_MAX, so a total above it is not cast into an out-of-range int.
    if (currentalloced != nullptr) *currentalloced = int(std::min<size_t>(current, INT_MAX));
    if (maxalloced != nullptr) *maxalloced = int(std::min<size_t>(peak, INT_MAX));
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_GetChannel(FMOD_SYSTEM* handle, int channelid, FMOD_CHANNEL** channel) {
    // The output is cleared before the handle check, so every failure leaves a null channel.
    if (channel != nullptr) *channel = nullptr;
    return withInitialisedSystem(handle, HandleKind::CoreSystem, [&](StudioSystem& system) {
        // The id must lie in 0 to channels.size() - 1. Example: with 32 channels, 32 is refused.
        if (channel == nullptr || channelid < 0 || size_t(channelid) >= system.channels.size())
            return FMOD_ERR_INVALID_PARAM;
        *channel = asHandle<FMOD_CHANNEL>(system.channels[size_t(channelid)]->handle);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isplaying) {
    if (isplaying == nullptr) return FMOD_ERR_INVALID_PARAM;
    ChannelRecord record;
    // The output is written from the record even when the lookup fails, and the lookup's result is
    // returned afterward. The same order holds in the three getters below.
    const FMOD_RESULT result = withChannel(channel, record);
    *isplaying = record.playing ? 1 : 0;
    return result;
}

FMOD_RESULT FMOD_Channel_GetCurrentSound(FMOD_CHANNEL* channel, FMOD_SOUND** sound) {
    if (sound == nullptr) return FMOD_ERR_INVALID_PARAM;
    ChannelRecord record;
    const FMOD_RESULT result = withChannel(channel, record);
    *sound = asHandle<FMOD_SOUND>(record.sound);
    return result;
}

FMOD_RESULT FMOD_Channel_GetVolume(FMOD_CHANNEL* channel, float* volume) {
    if (volume == nullptr) return FMOD_ERR_INVALID_PARAM;
    ChannelRecord record;
    const FMOD_RESULT result = withChannel(channel, record);
    *volume = record.volume;
    return result;
}

FMOD_RESULT FMOD_Channel_GetPaused(FMOD_CHANNEL* channel, FMOD_BOOL* paused) {
    if (paused == nullptr) return FMOD_ERR_INVALID_PARAM;
    ChannelRecord record;
    const FMOD_RESULT result = withChannel(channel, record);
    *paused = record.paused ? 1 : 0;
    return result;
}
