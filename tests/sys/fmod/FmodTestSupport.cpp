// The shared helpers of the sound stand-in's tests. The fixture banks are built by the real tool
// so that the tests cover the path from WAV files to sound.
#include "tests/sys/fmod/FmodTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace FmodTest {

// Passed to the bank tool with --key and set as encryptionkey by SoundSystem and startAutomatic.
// The banks load only when both sides use the same key.
const char* const BankKey = "fixture key 0123456789";

// mkdtemp replaces the XXXXXX in place and creates the folder. If it fails, path stays empty and
// the destructor removes nothing.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = ::testing::TempDir() + "fmod_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Removal errors go into ignored, so the destructor does not throw.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// Reads the whole file. A missing file gives an empty vector.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {

// Little-endian, the byte order of WAV fields.
void putU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Reads a little-endian 32-bit field, the inverse of putU32.
uint32_t u32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

// The fixture: a tone on "bus:/sfx" at volume 0.5; a looping 3-D hum; a programmer event; an
// event with a labelled parameter; a stereo sample with sound on the left only; "vca:/master".
const char* const FixtureDescription = R"(
buses: { "bus:/sfx": { volume: 1 }, "bus:/music": {} }
vcas: { "vca:/master": { buses: ["bus:/"] } }
events: {
    "event:/tone": { bus: "bus:/sfx", volume: 0.5, instruments: ["tone"] }
    "event:/hum": { is3D: 1, looping: 1, minDistance: 1, maxDistance: 20, instruments: ["hum"] }
    "event:/vo1": { instruments: ["programmer"] }
    "event:/car": { parameters: { speed: { labels: ["slow", "medium", "fast"] }, rpm: { max: 8000, default: 800 } },
                    instruments: ["tone"] }
    "event:/wide": { bus: "bus:/music", instruments: ["left"] }
}
parameters: { weather: { labels: ["dry", "rain"] }, time: { min: 0, max: 24, default: 12 } }
audio: { tone: "tone.wav", hum: "hum.wav", line1: "line1.wav", left: "left.wav" }
)";

// A second, smaller description, built into its own bank.
const char* const TinyDescription = R"(
events: { "event:/blip": { is3D: 1, parameters: { p: { labels: ["a", "b"] } }, instruments: ["blip"] } }
vcas: { "vca:/v": { buses: ["bus:/x"] } }
parameters: { g: {} }
audio: { blip: "blip.wav" }
)";

// Writes the WAV sources and the descriptions, then runs the tool three times: the combined master
// bank, a --split build under split/, and tiny. Each run must exit with 0. Paths are wrapped in
// single quotes for the shell.
FixtureBanks buildFixtureBanks(const std::string& folder) {
    // Amplitude 1.0, so tone peaks at 0.5 once its event volume of 0.5 is applied. Both tone and
    // hum last 0.5 s.
    writeTone(folder + "/tone.wav", 0.5, 440.0, 48000, 1, 1.0);
    writeTone(folder + "/hum.wav", 0.5, 440.0, 48000, 1, 1.0);
    writeTone(folder + "/line1.wav", 0.25, 300.0, 22050, 1, 0.8);
    // Stereo, with the right channel written as zero.
    writeTone(folder + "/left.wav", 0.25, 440.0, 48000, 2, 1.0, true);
    // 0.0002 s × 8000 + 0.5 = 2.1, which truncates to 2 frames.
    writeTone(folder + "/blip.wav", 0.0002, 1000.0, 8000, 1, 1.0);
    writeText(folder + "/fixture.txt", FixtureDescription);
    writeText(folder + "/tiny.txt", TinyDescription);
    std::filesystem::create_directories(folder + "/split");
    const std::string key = std::string(" --key '") + BankKey + "'";
    EXPECT_EQ(runSoundBankTool("build '" + folder + "/fixture.txt' -o '" + folder + "/master'" + key), 0);
    EXPECT_EQ(
        runSoundBankTool("build '" + folder + "/fixture.txt' -o '" + folder + "/split/master' --split" + key),
        0);
    EXPECT_EQ(runSoundBankTool("build '" + folder + "/tiny.txt' -o '" + folder + "/tiny'" + key), 0);
    return FixtureBanks{folder + "/master", folder + "/split/master", folder + "/tiny"};
}

} // namespace

// Writes 16-bit PCM with the 44-byte header that readCapture also expects.
void writeTone(const std::string& path, double seconds, double frequency, uint32_t rate, uint16_t channels,
               double amplitude, bool leftOnly) {
    // Rounds to the nearest frame: 0.5 × 48000 + 0.5 = 24000.5, which truncates to 24000.
    const uint32_t frameCount = uint32_t(seconds * rate + 0.5);
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frameCount; ++i) {
        const double value = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
        // Scaling by 32767 maps amplitude 1.0 to the largest positive 16-bit value.
        const int16_t sample = int16_t(std::lround(value * 32767.0));
        for (uint16_t channel = 0; channel < channels; ++channel)
            putU16(data, uint16_t(leftOnly && channel == 1 ? 0 : sample));
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the 36 header bytes that follow this field, plus the data.
    putU32(file, uint32_t(36 + data.size()));
    for (char c : std::string("WAVEfmt "))
        file.push_back(uint8_t(c));
    // A 16-byte fmt chunk with format 1 (integer PCM).
    putU32(file, 16);
    putU16(file, 1);
    putU16(file, channels);
    putU32(file, rate);
    // Byte rate is rate × channels × 2. For the mono tone that is 48000 × 1 × 2 = 96000.
    putU32(file, rate * channels * 2);
    putU16(file, uint16_t(channels * 2));
    putU16(file, 16);
    for (char c : std::string("data"))
        file.push_back(uint8_t(c));
    putU32(file, uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    writeBytes(path, file);
}

// std::system returns a wait status. The tool's exit code is returned only if it exited normally;
// otherwise the result is -1.
int runSoundBankTool(const std::string& arguments) {
    const int status = std::system((std::string("'") + SOUNDBANK_TOOL + "' " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Function-local statics are initialised once, on first call. folder is declared first, so its
// path exists before the banks are built and outlives them at exit.
const FixtureBanks& fixtureBanks() {
    // Built once per process into a folder that lives as long as the process.
    static TemporaryFolder folder;
    static const FixtureBanks banks = buildFixtureBanks(folder.path);
    return banks;
}

// to is clamped to the capture's length, so a range past the end reads only the frames that exist.
// An empty range gives 0.
float Capture::peakLeft(size_t from, size_t to) const {
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, left.size()); ++i)
        peak = std::max(peak, std::fabs(left[i]));
    return peak;
}

float Capture::peakRight(size_t from, size_t to) const {
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, right.size()); ++i)
        peak = std::max(peak, std::fabs(right[i]));
    return peak;
}

float Capture::peak(size_t from, size_t to) const {
    return std::max(peakLeft(from, to), peakRight(from, to));
}

// Reads the 44-byte header: offset 20 is the format tag (3, float), 22 the channel count (2), 24
// the sample rate, and 40 the data size. Interleaved left and right 32-bit floats follow, 8 bytes
// per frame.
Capture readCapture(const std::string& path) {
    const std::vector<uint8_t> bytes = readBytes(path);
    Capture capture;
    // A file that is too short or lacks RIFF records a failure and returns an empty capture, whose
    // peaks all read 0.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0) {
        ADD_FAILURE() << path << " is not a WAV file";
        return capture;
    }
    EXPECT_EQ(bytes[20], 3) << "float samples";
    EXPECT_EQ(bytes[22], 2) << "stereo";
    EXPECT_EQ(u32(&bytes[24]), FramesPerSecond);
    const uint32_t dataBytes = u32(&bytes[40]);
    EXPECT_EQ(dataBytes, bytes.size() - 44);
    // A trailing partial frame is skipped.
    for (size_t at = 44; at + 8 <= bytes.size(); at += 8) {
        float left, right;
        std::memcpy(&left, &bytes[at], 4);
        std::memcpy(&right, &bytes[at + 4], 4);
        capture.left.push_back(left);
        capture.right.push_back(right);
    }
    return capture;
}

namespace {

// The systems of the tests report their output choice here rather than on standard error.
void quiet(const char*) {}

} // namespace

// Fixes the null output so that time moves only with updates or explicit advances. The output and
// the callback thread are set between Create and Initialize.
SoundSystem::SoundSystem(int channels, bool workerCallbacks) {
    FmodStandIn_SetLogFunction(quiet);
    EXPECT_EQ(FMOD_Studio_System_Create(&studio, FMOD_VERSION), FMOD_OK);
    EXPECT_EQ(FmodStandIn_SetOutput(studio, FmodStandInOutputNull), FMOD_OK);
    EXPECT_EQ(FmodStandIn_SetCallbackThread(studio, workerCallbacks), FMOD_OK);
    FMOD_STUDIO_ADVANCEDSETTINGS settings{};
    settings.cbsize = sizeof settings;
    // Reads the current settings first, so only the key changes.
    EXPECT_EQ(FMOD_Studio_System_GetAdvancedSettings(studio, &settings), FMOD_OK);
    settings.encryptionkey = BankKey;
    EXPECT_EQ(FMOD_Studio_System_SetAdvancedSettings(studio, &settings), FMOD_OK);
    EXPECT_EQ(
        FMOD_Studio_System_Initialize(studio, channels, FMOD_STUDIO_INIT_NORMAL, FMOD_INIT_NORMAL, nullptr),
        FMOD_OK);
    // core serves the channel, CPU and memory queries.
    EXPECT_EQ(FMOD_Studio_System_GetCoreSystem(studio, &core), FMOD_OK);
}

SoundSystem::~SoundSystem() {
    EXPECT_EQ(FMOD_Studio_System_Release(studio), FMOD_OK);
}

FMOD_STUDIO_BANK* SoundSystem::load(const std::string& file) {
    FMOD_STUDIO_BANK* bank = nullptr;
    EXPECT_EQ(FMOD_Studio_System_LoadBankFile(studio, file.c_str(), FMOD_STUDIO_LOAD_BANK_NORMAL, &bank),
              FMOD_OK)
        << file;
    return bank;
}

FMOD_STUDIO_EVENTDESCRIPTION* SoundSystem::event(const char* path) {
    FMOD_STUDIO_EVENTDESCRIPTION* description = nullptr;
    EXPECT_EQ(FMOD_Studio_System_GetEvent(studio, path, &description), FMOD_OK) << path;
    return description;
}

// With release true, the instance is released right after it starts. The tests still set its
// volume and stop it through the returned handle while it plays.
FMOD_STUDIO_EVENTINSTANCE* SoundSystem::start(const char* path, bool release) {
    FMOD_STUDIO_EVENTINSTANCE* instance = nullptr;
    EXPECT_EQ(FMOD_Studio_EventDescription_CreateInstance(event(path), &instance), FMOD_OK);
    EXPECT_EQ(FMOD_Studio_EventInstance_Start(instance), FMOD_OK);
    if (release) {
        EXPECT_EQ(FMOD_Studio_EventInstance_Release(instance), FMOD_OK);
    }
    return instance;
}

FMOD_STUDIO_BUS* SoundSystem::bus(const char* path) {
    FMOD_STUDIO_BUS* bus = nullptr;
    EXPECT_EQ(FMOD_Studio_System_GetBus(studio, path, &bus), FMOD_OK) << path;
    return bus;
}

void SoundSystem::update(int times) {
    for (int i = 0; i < times; ++i)
        EXPECT_EQ(FMOD_Studio_System_Update(studio), FMOD_OK);
}

// Rounds to whole updates at 60 per second: 0.75 s gives 45 updates and 0.1 s gives 6.
void SoundSystem::run(double seconds) {
    update(int(std::lround(seconds * 60.0)));
}

void SoundSystem::startCapture(const std::string& path) {
    EXPECT_EQ(FmodStandIn_CaptureToFile(studio, path.c_str()), FMOD_OK);
}

// Passing null ends the capture before its file is read back.
Capture SoundSystem::endCapture(const std::string& path) {
    EXPECT_EQ(FmodStandIn_CaptureToFile(studio, nullptr), FMOD_OK);
    return readCapture(path);
}

} // namespace FmodTest
