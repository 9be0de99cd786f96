// The stand-in's software mixer: float stereo at 48 kHz from 16-bit samples of any rate,
// resampled linearly. The studio side hands it commands once per update (start a voice, set its
// levels, fade it out, stop it); an output asks it for frames. It keeps at most the channel count
// of voices audible; the others advance silently until a channel is free. Its own lock makes it
// safe to mix on the audio thread while the studio side publishes.
#pragma once

#include "sys/fmod/FmodBankFormat.h"
#include "sys/fmod/FmodMemory.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace FmodStandIn {

constexpr uint32_t MixRate = 48000;
// The frames mixed between two looks at the voices: a stop takes effect within one block.
constexpr uint32_t MixBlockFrames = 512;
// The time over which a stop that allows fading out brings a voice to silence.
constexpr float FadeOutSeconds = 0.1f;

// A checked sample block, shared by its bank, the sounds made from it and the voices playing it,
// so that none of them outlives the bytes.
struct SampleData {
    SampleData(SampleFormat format, std::vector<uint8_t> block);
    SampleFormat format;
    std::vector<uint8_t> block;
    CountedBytes counted;
};
using SampleRef = std::shared_ptr<const SampleData>;

struct VoiceLevels {
    float left = 0.0f;
    float right = 0.0f;
    float volume = 0.0f; // the gain before panning, for the channel records
    bool paused = false; // a paused voice neither sounds nor advances
};

struct MixerCommand {
    enum Kind { Start, Levels, FadeOut, Stop } kind;
    uint64_t voice;
    VoiceLevels levels;   // Start and Levels
    SampleRef sample;     // Start
    bool loop = false;    // Start
    bool downmix = false; // Start: a stereo sample is mixed to mono before the pan
    uintptr_t sound = 0;  // Start: the sound handle the channel records name
};

struct ChannelRecord {
    bool playing = false;
    bool paused = false;
    uintptr_t sound = 0;
    float volume = 0.0f;
};

class Mixer {
public:
    explicit Mixer(int channelCount);
    ~Mixer();

    // Applies the commands in order, all between the same two blocks.
    void apply(const std::vector<MixerCommand>& commands);
    // The voices that ended (their samples ran out, their fade ended or they were stopped) since
    // the last call. A stopped voice is reported too.
    std::vector<uint64_t> takeFinished();
    ChannelRecord channel(int index);

    // Mixes `frames` interleaved stereo frames into `out` and advances every voice by them.
    void render(float* out, uint32_t frames);
    uint64_t framesMixed();
    // The mixing time against the time mixed, in percent, smoothed.
    float dspUsage();

private:
    struct Voice;
    void renderBlock(float* out, uint32_t frames);
    void assignChannels();
    void endVoice(size_t index);

    std::mutex lock;
    std::vector<std::unique_ptr<Voice>> voices; // in start order, which is the order of channel grants
    std::vector<uint64_t> channels;             // the voice on each channel, 0 for none
    std::vector<uint64_t> finished;
    uint64_t mixed = 0;
    float usage = 0.0f;
};

} // namespace FmodStandIn
