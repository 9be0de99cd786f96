// The stand-in's outputs: an SDL2 audio device whose callback asks the mixer for frames (float
// stereo at 48 kHz), and the WAV capture of the null output, which mixes only when told. The null
// output itself needs no object: the studio system drives the mixer by the time it is given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace FmodStandIn {

class Mixer;

class SdlOutput {
public:
    SdlOutput() = default;
    ~SdlOutput();
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    // Starts SDL audio and the default device, which mixes from `mixer` until close. On failure,
    // false with SDL's reason; on success, `driver` names SDL's audio driver.
    bool open(Mixer& mixer, std::string& driver, std::string& reason);
    // Stops the device; the mixer is not touched once this returns.
    void close();

private:
    uint32_t device = 0;
};

// A WAV file of 32-bit float stereo frames at 48 kHz, written as frames come; the sizes in its
// header are filled in by close.
class WavCapture {
public:
    WavCapture() = default;
    ~WavCapture();
    WavCapture(const WavCapture&) = delete;
    WavCapture& operator=(const WavCapture&) = delete;

    bool open(const char* path);
    bool isOpen() const { return file != nullptr; }
    void write(const float* frames, uint32_t count);
    void close();

private:
    std::FILE* file = nullptr;
    uint64_t dataBytes = 0;
};

} // namespace FmodStandIn
