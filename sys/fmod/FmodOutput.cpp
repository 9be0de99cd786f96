// SDL2 audio and the WAV capture. SDL is asked for float stereo at 48 kHz and converts for the
// device when it must, so the mixer only ever makes that one format.
#include "sys/fmod/FmodOutput.h"

#include "sys/fmod/FmodMixer.h"

#include <SDL.h>

#include <cstring>

namespace FmodStandIn {
namespace {

// Runs on SDL's audio thread; length is in bytes of interleaved float stereo, 8 per frame, so 4096
// bytes asks the mixer for 512 frames.
void SDLCALL feedDevice(void* mixer, Uint8* stream, int length) {
    static_cast<Mixer*>(mixer)->render(reinterpret_cast<float*>(stream),
                                       uint32_t(length) / (2 * sizeof(float)));
}

void putU16(uint8_t*& at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at += 2;
}

void putU32(uint8_t*& at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
    at += 4;
}

constexpr size_t WavHeaderSize = 44;

// Builds the 44-byte RIFF header of a 32-bit float stereo WAV at MixRate: the RIFF size is 36 plus
// the data bytes, with 384000 bytes a second and 8 bytes a frame.
void wavHeader(uint8_t (&header)[WavHeaderSize], uint32_t dataBytes) {
    uint8_t* at = header;
    std::memcpy(at, "RIFF", 4);
    at += 4;
    putU32(at, uint32_t(WavHeaderSize - 8) + dataBytes);
    std::memcpy(at, "WAVEfmt ", 8);
    at += 8;
    putU32(at, 16);
    putU16(at, 3); // IEEE float
    putU16(at, 2);
    putU32(at, MixRate);
    putU32(at, MixRate * 2 * sizeof(float));
    putU16(at, 2 * sizeof(float));
    putU16(at, 32);
    std::memcpy(at, "data", 4);
    at += 4;
    putU32(at, dataBytes);
}

} // namespace

SdlOutput::~SdlOutput() {
    close();
}

bool SdlOutput::open(Mixer& mixer, std::string& driver, std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = int(MixRate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = MixBlockFrames;
    wanted.callback = feedDevice;
    // The device keeps a pointer to the mixer, so the mixer must outlive the open device.
    wanted.userdata = &mixer;
    SDL_AudioSpec obtained{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        reason = SDL_GetError();
        // Balances the subsystem init when no device opens.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver = name != nullptr ? name : "unknown";
    // Unpausing starts the callbacks; until then the device stays silent.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void SdlOutput::close() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    // Each successful open inits the audio subsystem once, and this quits it once.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = 0;
}

WavCapture::~WavCapture() {
    close();
}

bool WavCapture::open(const char* path) {
    close();
    file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    dataBytes = 0;
    uint8_t header[WavHeaderSize];
    // A header with size 0 is written first; close rewrites it with the real sizes once the data
    // is known.
    wavHeader(header, 0);
    // If even the header cannot be written, the file is closed and open reports failure.
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) close();
    return file != nullptr;
}

void WavCapture::write(const float* frames, uint32_t count) {
    if (file == nullptr) return;
    // The sizes of a WAV file are 32 bits; a capture that would pass them stops growing.
    const uint64_t bytes = uint64_t(count) * 2 * sizeof(float);
    if (dataBytes + bytes > 0xFFFFFFFFu - WavHeaderSize) return;
    // Samples are written in the file's little-endian order whatever the machine's.
    for (uint32_t i = 0; i < 2 * count; ++i) {
        uint32_t bits;
        // memcpy reads the float's bits without breaking aliasing rules.
        std::memcpy(&bits, &frames[i], sizeof bits);
        const uint8_t bytesOut[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                                     uint8_t(bits >> 24)};
        std::fwrite(bytesOut, 1, 4, file);
    }
    dataBytes += bytes;
}

void WavCapture::close() {
    if (file == nullptr) return;
    uint8_t header[WavHeaderSize];
    wavHeader(header, uint32_t(dataBytes));
    // Seeks back to overwrite the placeholder header with the final data size.
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file);
    std::fclose(file);
    file = nullptr;
}

} // namespace FmodStandIn
