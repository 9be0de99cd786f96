// The mixer's voices and their rendering. Level changes glide over a few milliseconds so that
// volume and pan moves do not click; pausing and stopping take effect at once, fading out takes
// FadeOutSeconds. Channels are granted in start order when a block begins and held until the
// voice ends.
#include "sys/fmod/FmodMixer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace FmodStandIn {
namespace {

// The frames over which a voice's levels glide to new targets.
constexpr int LevelRampFrames = 64;

} // namespace

SampleData::SampleData(SampleFormat format, std::vector<uint8_t> block)
    : format(format), block(std::move(block)), counted(sizeof(SampleData) + this->block.size()) {}

struct Mixer::Voice {
    uint64_t id;
    SampleRef sample;
    bool loop;
    bool downmix;
    uintptr_t sound;
    double position = 0.0; // in the sample's frames
    double step;           // sample frames per mixed frame
    VoiceLevels target;
    float left;
    float right;
    int rampFrames = 0;
    bool fading = false;
    float fade = 1.0f;
    bool ended = false;
    int channel = -1;

    // One source frame as a left and right value, -1 to 1.
    void frameAt(uint32_t frame, float& outLeft, float& outRight) const {
        const uint8_t* block = sample->block.data();
        const uint16_t channels = sample->format.channels;
        const float scale = 1.0f / 32768.0f;
        outLeft = float(sampleValue(block, channels, frame, 0)) * scale;
        outRight = channels == 2 ? float(sampleValue(block, channels, frame, 1)) * scale : outLeft;
        if (downmix) outLeft = outRight = 0.5f * (outLeft + outRight);
    }

    // Moves on by one mixed frame; false once a one-shot sample has run out.
    bool advance() {
        const uint32_t frames = sample->format.frames;
        position += step;
        if (position < double(frames)) return true;
        if (!loop) return false;
        position -= double(frames) * double(uint64_t(position / double(frames)));
        return true;
    }

    // Advances by `count` frames without mixing; false once a one-shot sample has run out.
    bool skip(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!advance()) return false;
            if (fading && (fade -= 1.0f / (FadeOutSeconds * MixRate)) <= 0.0f) return false;
        }
        return true;
    }

    // Mixes `count` frames into `out`; false once the voice has ended.
    bool mix(float* out, uint32_t count) {
        const uint32_t frames = sample->format.frames;
        const float fadeStep = 1.0f / (FadeOutSeconds * MixRate);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = uint32_t(position);
            const float fraction = float(position - double(index));
            uint32_t next = index + 1;
            if (next >= frames) next = loop ? 0 : index;
            float left0, right0, left1, right1;
            frameAt(index, left0, right0);
            frameAt(next, left1, right1);
            if (rampFrames > 0) {
                left += (target.left - left) / float(rampFrames);
                right += (target.right - right) / float(rampFrames);
                --rampFrames;
            }
            out[2 * i] += (left0 + (left1 - left0) * fraction) * left * fade;
            out[2 * i + 1] += (right0 + (right1 - right0) * fraction) * right * fade;
            if (!advance()) return false;
            if (fading && (fade -= fadeStep) <= 0.0f) return false;
        }
        return true;
    }
};

Mixer::Mixer(int channelCount) : channels(size_t(std::max(channelCount, 1)), 0) {}

Mixer::~Mixer() = default;

void Mixer::apply(const std::vector<MixerCommand>& commands) {
    std::lock_guard<std::mutex> guard(lock);
    for (const MixerCommand& command : commands) {
        if (command.kind == MixerCommand::Start) {
            auto voice = std::make_unique<Voice>();
            voice->id = command.voice;
            voice->sample = command.sample;
            voice->loop = command.loop;
            voice->downmix = command.downmix;
            voice->sound = command.sound;
            voice->step = double(command.sample->format.rate) / double(MixRate);
            voice->target = command.levels;
            voice->left = command.levels.left;
            voice->right = command.levels.right;
            // A sample without frames has nothing to play, looping or not.
            voice->ended = command.sample->format.frames == 0;
            voices.push_back(std::move(voice));
            continue;
        }
        auto found = std::find_if(voices.begin(), voices.end(), [&](const std::unique_ptr<Voice>& voice) {
            return voice->id == command.voice;
        });
        if (found == voices.end()) continue;
        Voice& voice = **found;
        switch (command.kind) {
        case MixerCommand::Levels:
            voice.target = command.levels;
            voice.rampFrames = LevelRampFrames;
            break;
        case MixerCommand::FadeOut:
            voice.fading = true;
            break;
        case MixerCommand::Stop:
            voice.ended = true;
            break;
        case MixerCommand::Start:
            break;
        }
    }
}

std::vector<uint64_t> Mixer::takeFinished() {
    std::lock_guard<std::mutex> guard(lock);
    // Voices stopped since the last block are reported now, even when no block was mixed since.
    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->ended) endVoice(i);
    std::vector<uint64_t> result;
    result.swap(finished);
    return result;
}

ChannelRecord Mixer::channel(int index) {
    std::lock_guard<std::mutex> guard(lock);
    ChannelRecord record;
    if (index < 0 || size_t(index) >= channels.size() || channels[size_t(index)] == 0) return record;
    for (const std::unique_ptr<Voice>& voice : voices) {
        if (voice->id != channels[size_t(index)]) continue;
        record.playing = true;
        record.paused = voice->target.paused;
        record.sound = voice->sound;
        record.volume = voice->target.volume * voice->fade;
    }
    return record;
}

void Mixer::endVoice(size_t index) {
    Voice& voice = *voices[index];
    if (voice.channel >= 0) channels[size_t(voice.channel)] = 0;
    finished.push_back(voice.id);
    voices.erase(voices.begin() + std::ptrdiff_t(index));
}

void Mixer::assignChannels() {
    size_t freeChannel = 0;
    for (const std::unique_ptr<Voice>& voice : voices) {
        if (voice->channel >= 0) continue;
        while (freeChannel < channels.size() && channels[freeChannel] != 0)
            ++freeChannel;
        if (freeChannel == channels.size()) return;
        voice->channel = int(freeChannel);
        channels[freeChannel] = voice->id;
    }
}

void Mixer::renderBlock(float* out, uint32_t frames) {
    for (size_t i = voices.size(); i-- > 0;)
        if (voices[i]->ended) endVoice(i);
    assignChannels();
    for (const std::unique_ptr<Voice>& voice : voices) {
        if (voice->target.paused) continue;
        const bool going = voice->channel >= 0 ? voice->mix(out, frames) : voice->skip(frames);
        if (!going) voice->ended = true;
    }
}

void Mixer::render(float* out, uint32_t frames) {
    const auto began = std::chrono::steady_clock::now();
    std::memset(out, 0, sizeof(float) * 2 * frames);
    std::lock_guard<std::mutex> guard(lock);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t block = std::min(MixBlockFrames, frames - done);
        renderBlock(out + 2 * done, block);
        done += block;
    }
    mixed += frames;
    if (frames > 0) {
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const float percent = float(100.0 * spent * MixRate / frames);
        usage = 0.9f * usage + 0.1f * percent;
    }
}

uint64_t Mixer::framesMixed() {
    std::lock_guard<std::mutex> guard(lock);
    return mixed;
}

float Mixer::dspUsage() {
    std::lock_guard<std::mutex> guard(lock);
    return usage;
}

} // namespace FmodStandIn
