// Reads arbitrary bytes as the soundbank tool's WAV input: the reader must stay inside the bytes
// and give whole frames of a format the banks take, or a reason.
#include "tools/soundbank/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SoundBank::WaveSound sound;
    std::string problem;
    if (SoundBank::readWave(data, size, sound, problem)) {
        if (sound.channels != 1 && sound.channels != 2) std::abort();
        if (sound.samples.size() % sound.channels != 0 || sound.samples.size() * 2 > size) std::abort();
    } else if (problem.empty()) {
        std::abort();
    }
    return 0;
}
