// The WAV reader: walks the RIFF chunks, takes "fmt " and "data", skips the others. The size in
// the RIFF header is often wrong in files written by streaming tools, so only the chunk sizes
// count, each checked against what is left.
#include "tools/soundbank/WaveFile.h"

#include "sys/fmod/FmodBankFormat.h"

#include <cstring>

namespace SoundBank {
namespace {

uint16_t u16(const uint8_t* at) {
    return uint16_t(at[0] | at[1] << 8);
}

uint32_t u32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool fail(std::string& problem, const char* what) {
    problem = what;
    return false;
}

} // namespace

bool readWave(const uint8_t* bytes, size_t length, WaveSound& sound, std::string& problem) {
    sound = WaveSound{};
    if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return fail(problem, "not a WAV file");
    bool haveFormat = false;
    uint16_t blockAlign = 0;
    for (size_t at = 12; at < length;) {
        if (length - at < 8) return fail(problem, "truncated chunk header");
        const uint32_t size = u32(bytes + at + 4);
        const uint8_t* body = bytes + at + 8;
        if (size > length - at - 8) return fail(problem, "a chunk runs past the end of the file");
        if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
            if (size < 16) return fail(problem, "format chunk too short");
            if (u16(body) != 1) return fail(problem, "not PCM (only 16-bit PCM is taken)");
            sound.channels = u16(body + 2);
            sound.rate = u32(body + 4);
            blockAlign = u16(body + 12);
            if (u16(body + 14) != 16) return fail(problem, "not 16 bits per sample");
            if (sound.channels != 1 && sound.channels != 2) return fail(problem, "neither mono nor stereo");
            if (sound.rate < FmodStandIn::SampleRateMinimum || sound.rate > FmodStandIn::SampleRateMaximum)
                return fail(problem, "a sample rate out of range");
            if (blockAlign != sound.channels * 2) return fail(problem, "a block size that does not match");
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0) {
            if (!haveFormat) return fail(problem, "data before the format chunk");
            if (size % blockAlign != 0) return fail(problem, "data that is not a whole number of frames");
            sound.samples.resize(size / 2);
            for (size_t i = 0; i < sound.samples.size(); ++i)
                sound.samples[i] = int16_t(u16(body + 2 * i));
            return true;
        }
        // Chunks are padded to an even size.
        at += 8 + size_t(size) + (size & 1);
    }
    return fail(problem, haveFormat ? "no data chunk" : "no format chunk");
}

} // namespace SoundBank
