// What the sound stand-in's tests share: WAV files written and read back, the fixture banks that
// the `soundbank` tool builds from generated WAV files (once per test process), and a studio
// system on the null output that loads them and captures what it mixes.
#pragma once

#include "sys/fmod/FmodCore.h"
#include "sys/fmod/FmodStandIn.h"
#include "sys/fmod/FmodStudio.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FmodTest {

// The key the fixture banks are built with.
extern const char* const BankKey;

// A folder of its own under the test's temporary directory, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A 16-bit PCM WAV file of a sine wave (the same on both channels of a stereo file, unless
// `leftOnly`), at full scale times `amplitude`.
void writeTone(const std::string& path, double seconds, double frequency, uint32_t rate, uint16_t channels,
               double amplitude, bool leftOnly = false);

// Runs the soundbank tool with the arguments (already quoted for the shell); its exit status.
int runSoundBankTool(const std::string& arguments);

// The fixture banks, built on first use: "master" (whole), "split/master" (the same, split in
// three files) and "tiny" (a few bytes of everything, for cutting). Paths without extension.
struct FixtureBanks {
    std::string master;
    std::string split;
    std::string tiny;
};
const FixtureBanks& fixtureBanks();

// A capture of the null output, read back.
struct Capture {
    std::vector<float> left;
    std::vector<float> right;
    // The largest magnitude of either channel (or of one) from frame `from` up to `to`.
    float peak(size_t from, size_t to) const;
    float peakLeft(size_t from, size_t to) const;
    float peakRight(size_t from, size_t to) const;
};
Capture readCapture(const std::string& path);

constexpr size_t FramesPerSecond = 48000;
inline size_t frames(double seconds) {
    return size_t(seconds * FramesPerSecond + 0.5);
}

// A studio system on the null output with the fixture key, initialised with `channels` voices.
// Every call is checked; the destructor releases it.
class SoundSystem {
public:
    explicit SoundSystem(int channels = 32, bool workerCallbacks = false);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    FMOD_STUDIO_BANK* load(const std::string& file);
    FMOD_STUDIO_EVENTDESCRIPTION* event(const char* path);
    // A new instance of the event, started (and released when asked), not yet updated.
    FMOD_STUDIO_EVENTINSTANCE* start(const char* path, bool release = false);
    FMOD_STUDIO_BUS* bus(const char* path);
    void update(int times = 1);
    // Updates until `seconds` of the update step (1/60 s) have passed.
    void run(double seconds);
    void startCapture(const std::string& path);
    Capture endCapture(const std::string& path);

    FMOD_STUDIO_SYSTEM* studio = nullptr;
    FMOD_SYSTEM* core = nullptr;
};

} // namespace FmodTest
