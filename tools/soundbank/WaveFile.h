// The WAV files the `soundbank` tool takes its samples from: RIFF WAVE, 16-bit PCM, mono or
// stereo, at any rate the sound banks accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SoundBank {

struct WaveSound {
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples; // interleaved frames
};

// Reads a WAV file's bytes. False, with the reason in `problem`, for anything else; the size
// fields are checked against the bytes, never trusted.
bool readWave(const uint8_t* bytes, size_t length, WaveSound& sound, std::string& problem);

} // namespace SoundBank
