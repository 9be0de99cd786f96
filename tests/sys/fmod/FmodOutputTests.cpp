// The outputs and the debug figures: SDL's dummy driver opens and mixes; with no usable driver,
// or when asked, the null output is chosen and that is reported; the channel records, CPU and
// memory figures describe what plays.
#include "tests/sys/fmod/FmodTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace FmodTest;

// Holds the lines the log function has received since startAutomatic last cleared them. Every read
// and write takes linesLock.
std::mutex linesLock;
std::vector<std::string> lines;

void recordLine(const char* line) {
    std::lock_guard<std::mutex> guard(linesLock);
    lines.push_back(line);
}

// Sets environment variables for one test and puts them back afterwards.
class Environment {
public:
    // Saves the variable's current state before changing it, so the destructor can put it back. A
    // null value unsets the variable instead of setting it.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // present tells a variable that was unset apart from one that was set, so the destructor
        // can unset it again rather than leave a value behind.
        saved.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores in reverse order. If the same name was set twice, the state saved first (the one
    // from before the test) is applied last and stays in place.
    ~Environment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->present)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    // One variable's state as it was just before set changed it.
    struct Saved {
        std::string name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved;
};

// A system with the automatic output; the line it reported.
FMOD_STUDIO_SYSTEM* startAutomatic(std::string& reported) {
    {
        // Clears earlier lines so the count checked after Initialize covers only this system's
        // start.
        std::lock_guard<std::mutex> guard(linesLock);
        lines.clear();
    }
    // Unlike SoundSystem, no output is set here, so Initialize chooses one itself from the
    // environment and reports the choice through recordLine.
    FmodStandIn_SetLogFunction(recordLine);
    FMOD_STUDIO_SYSTEM* studio = nullptr;
    EXPECT_EQ(FMOD_Studio_System_Create(&studio, FMOD_VERSION), FMOD_OK);
    FMOD_STUDIO_ADVANCEDSETTINGS settings{};
    settings.cbsize = sizeof settings;
    // BankKey is the key the fixture banks are built with, so this system can load them, as the
    // SDL test does.
    settings.encryptionkey = BankKey;
    EXPECT_EQ(FMOD_Studio_System_SetAdvancedSettings(studio, &settings), FMOD_OK);
    EXPECT_EQ(FMOD_Studio_System_Initialize(studio, 16, 0, 0, nullptr), FMOD_OK);
    std::lock_guard<std::mutex> guard(linesLock);
    // Exactly one line is expected, naming the chosen output. reported takes the last line, or
    // stays empty when none came, so the find checks that follow fail without indexing an empty
    // vector.
    EXPECT_EQ(lines.size(), 1u) << "one line says which output was chosen";
    reported = lines.empty() ? "" : lines.back();
    return studio;
}

// If the query fails, the expectation records it and the zero-initialised info is returned.
FmodStandInOutputInfo outputOf(FMOD_STUDIO_SYSTEM* studio) {
    FmodStandInOutputInfo info{};
    EXPECT_EQ(FmodStandIn_GetOutputInfo(studio, &info), FMOD_OK);
    return info;
}

// With GLOAMRUN_SOUND_OUTPUT unset and SDL forced onto its dummy driver, automatic selection must
// pick SDL. The hum is started so that the device thread has something to mix.
TEST(FmodOutput, SdlsDummyDriverOpensAndMixes) {
    Environment environment;
    environment.set("GLOAMRUN_SOUND_OUTPUT", nullptr);
    environment.set("SDL_AUDIODRIVER", "dummy");
    std::string reported;
    FMOD_STUDIO_SYSTEM* studio = startAutomatic(reported);
    EXPECT_EQ(outputOf(studio).output, FmodStandInOutputSDL);
    EXPECT_NE(reported.find("SDL audio output (driver dummy)"), std::string::npos) << reported;
    FMOD_STUDIO_BANK* bank = nullptr;
    ASSERT_EQ(FMOD_Studio_System_LoadBankFile(studio, (fixtureBanks().master + ".bank").c_str(), 0, &bank),
              FMOD_OK);
    FMOD_STUDIO_EVENTDESCRIPTION* hum = nullptr;
    FMOD_STUDIO_EVENTINSTANCE* instance = nullptr;
    ASSERT_EQ(FMOD_Studio_System_GetEvent(studio, "event:/hum", &hum), FMOD_OK);
    ASSERT_EQ(FMOD_Studio_EventDescription_CreateInstance(hum, &instance), FMOD_OK);
    ASSERT_EQ(FMOD_Studio_EventInstance_Start(instance), FMOD_OK);
    ASSERT_EQ(FMOD_Studio_System_Update(studio), FMOD_OK);
    // The device's thread mixes in its own time: wait for a tenth of a second of frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 5 ms until a tenth of a second of frames has been mixed. It gives up after 20 s,
    // so a stalled device fails the check below instead of hanging the test.
    while (outputOf(studio).framesMixed < FramesPerSecond / 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(outputOf(studio).framesMixed, FramesPerSecond / 10);
    EXPECT_EQ(FmodStandIn_Advance(studio, 0.1f), FMOD_ERR_UNSUPPORTED) << "time is the device's";
    EXPECT_EQ(FMOD_Studio_System_Release(studio), FMOD_OK);
}

TEST(FmodOutput, TheNullOutputIsChosenWithoutAUsableDriverOrWhenAskedFor) {
    struct Case {
        const char* outputVariable;
        const char* driver;
        const char* reported;
    };
    // The first two cases (variable unset, or "sdl") name a driver SDL cannot open, so the system
    // falls back to null. The third asks for null even though the dummy driver would open. Each
    // reported text is matched as a substring of the line.
    const Case cases[] = {
        {nullptr, "no-such-driver", "null output (SDL audio did not open"},
        {"sdl", "no-such-driver", "null output (SDL audio did not open"},
        {"null", "dummy", "null output (GLOAMRUN_SOUND_OUTPUT=null)"},
    };
    for (const Case& test : cases) {
        // Declared inside the loop, so both variables are restored at the end of every case.
        Environment environment;
        environment.set("GLOAMRUN_SOUND_OUTPUT", test.outputVariable);
        environment.set("SDL_AUDIODRIVER", test.driver);
        std::string reported;
        FMOD_STUDIO_SYSTEM* studio = startAutomatic(reported);
        EXPECT_EQ(outputOf(studio).output, FmodStandInOutputNull) << test.reported;
        EXPECT_NE(reported.find(test.reported), std::string::npos) << reported;
        // Under the null output, time moves only when the caller advances it. Advancing 0.5 s must
        // yield exactly FramesPerSecond / 2 frames, which also shows that Initialize mixed
        // nothing.
        EXPECT_EQ(FmodStandIn_Advance(studio, 0.5f), FMOD_OK);
        EXPECT_EQ(outputOf(studio).framesMixed, FramesPerSecond / 2);
        EXPECT_EQ(FMOD_Studio_System_Release(studio), FMOD_OK);
    }
}

TEST(FmodOutput, TheNullOutputMixesExactlyTheTimeGiven) {
    SoundSystem sound;
    // With an update step of 0, update adds no mixing time, so ten updates leave framesMixed at 0.
    EXPECT_EQ(FmodStandIn_SetUpdateStep(sound.studio, 0.0f), FMOD_OK);
    sound.update(10);
    EXPECT_EQ(outputOf(sound.studio).framesMixed, 0u);
    // Thirds of a millisecond do not come out whole, but their total does.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(FmodStandIn_Advance(sound.studio, 1.0f / 3000.0f), FMOD_OK);
    // 3000 float steps of 1/3000 s must total exactly one second of frames. The sum is checked,
    // not each step.
    EXPECT_EQ(outputOf(sound.studio).framesMixed, FramesPerSecond);
    // With the step at 1/60 s, sixty updates add one more second, giving 2 * FramesPerSecond.
    EXPECT_EQ(FmodStandIn_SetUpdateStep(sound.studio, 1.0f / 60.0f), FMOD_OK);
    sound.update(60);
    EXPECT_EQ(outputOf(sound.studio).framesMixed, 2 * FramesPerSecond);
}

TEST(FmodDebugFigures, ChannelsCpuAndMemoryDescribeWhatPlays) {
    // Eight channels, so the valid indices are 0 to 7 and index 8 must be refused.
    SoundSystem sound(8);
    sound.load(fixtureBanks().master + ".bank");
    FMOD_CHANNEL* channel = nullptr;
    EXPECT_EQ(FMOD_System_GetChannel(sound.core, 8, &channel), FMOD_ERR_INVALID_PARAM) << "8 channels";
    FMOD_CHANNEL* first = nullptr;
    ASSERT_EQ(FMOD_System_GetChannel(sound.core, 0, &first), FMOD_OK);
    ASSERT_EQ(FMOD_System_GetChannel(sound.core, 7, &channel), FMOD_OK);

    // The tone, with event volume 0.5 on bus:/sfx, is expected on channel 0, while channel 7 stays
    // idle.
    sound.start("event:/tone", true);
    sound.update(2);
    FMOD_BOOL playing = 0, paused = 1;
    FMOD_SOUND* current = nullptr;
    float volume = 0.0f;
    ASSERT_EQ(FMOD_Channel_IsPlaying(first, &playing), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_GetPaused(first, &paused), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_GetCurrentSound(first, &current), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_GetVolume(first, &volume), FMOD_OK);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(paused);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    char name[256];
    ASSERT_EQ(FMOD_Sound_GetName(current, name, sizeof name), FMOD_OK);
    EXPECT_STREQ(name, "tone");
    // A three-byte buffer holds two characters and the terminator, so "tone" comes back as "to"
    // and the call still returns FMOD_OK.
    char cut[3];
    ASSERT_EQ(FMOD_Sound_GetName(current, cut, sizeof cut), FMOD_OK);
    EXPECT_STREQ(cut, "to");
    EXPECT_EQ(FMOD_Sound_Release(current), FMOD_ERR_INVALID_PARAM) << "its bank's, not the caller's";
    ASSERT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_OK);
    EXPECT_FALSE(playing);

    // The bus pause reaches the channel only after the next update.
    ASSERT_EQ(FMOD_Studio_Bus_SetPaused(sound.bus("bus:/sfx"), 1), FMOD_OK);
    sound.update();
    ASSERT_EQ(FMOD_Channel_GetPaused(first, &paused), FMOD_OK);
    EXPECT_TRUE(paused);

    FMOD_CPU_USAGE usage;
    ASSERT_EQ(FMOD_System_GetCPUUsage(sound.core, &usage), FMOD_OK);
    // Each CPU figure only has to be non-negative; no particular value is expected.
    for (float figure :
         {usage.dsp, usage.stream, usage.geometry, usage.update, usage.convolution1, usage.convolution2})
        EXPECT_GE(figure, 0.0f);
    int currentBytes = 0, peakBytes = 0;
    ASSERT_EQ(FMOD_Memory_GetStats(&currentBytes, &peakBytes, 0), FMOD_OK);
    // The tone's WAV data alone is 48000 bytes: 0.5 s × 48000 Hz = 24000 mono frames × 2 bytes.
    EXPECT_GT(currentBytes, 48000) << "the bank's samples at least";
    EXPECT_GE(peakBytes, currentBytes);

    ASSERT_EQ(FMOD_Studio_Bus_SetPaused(sound.bus("bus:/sfx"), 0), FMOD_OK);
    // After 0.6 s unpaused, the half-second tone has ended, so channel 0 is no longer playing and
    // has no current sound.
    sound.run(0.6);
    ASSERT_EQ(FMOD_Channel_IsPlaying(first, &playing), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_GetCurrentSound(first, &current), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(current, nullptr);
}

} // namespace
