// The game scene's sounds on the null output with a small "master" bank: what a pause does to
// the master bus with and without the scripts' consent, and the error sound under a console.
#include "tests/game/GameSceneTestFixture.h"
#include "tests/support/SoundCapture.h"

#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxSound.h"
#include "sys/fmod/FmodStandIn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* gameSoundPauseScript = R"(
consent <- 0
function allowPause() { ::consent = 1 }
function _receiveCanPauseGame() { return ::consent }
function _receivePauseAllSounds(on) { return 0 }
function _main(args) { }
)";

} // namespace

// Sound on, with the bank folder on the search path.
class GameSceneSoundTest : public GameSceneTest {
protected:
    void SetUp() override {
        setenv("GLOAMRUN_SOUND_OUTPUT", "null", 1);
        FmodStandIn_SetLogFunction([](const char*) {});
        GameSceneTest::SetUp();
        PuxAddSearchPathCString(GLOAMRUN_GAME_SOUND_BANKS);
        PuxSetSoundIdRanges({3000000, 2147483647, 3000000}, {20000000, 29999999, 20000000});
        publicPrefs.setBool("disableAudio", false);
    }

    void TearDown() override {
        PuxDebugConsole::setShared(nullptr);
        GameSceneTest::TearDown();
        PuxShutdownSound();
        unsetenv("GLOAMRUN_SOUND_OUTPUT");
    }

    float peakOver(int32_t updates) {
        const std::string path = capture.path + "/capture.wav";
        EXPECT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), path.c_str()), FMOD_OK);
        for (int32_t i = 0; i < updates; i++)
            PuxUpdateSound();
        EXPECT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), nullptr), FMOD_OK);
        return SoundCapturePeak(path);
    }

    // The audio names of the playing channels.
    static std::vector<std::string> playingSounds() {
        std::vector<std::string> names;
        for (int32_t channel = 0; channel < PuxGetSoundMaxChannels(); ++channel) {
            PuxSoundChannelRecord record;
            if (PuxSoundChannelStats(channel, &record) == FMOD_OK && record.playing)
                names.emplace_back(record.soundName);
        }
        return names;
    }

    TemporaryFolder capture;
};

TEST_F(GameSceneSoundTest, WithoutConsentTheControllerPausesButTheMasterBusPlaysOn) {
    GameScene* scene = boot(gameSoundPauseScript);
    ASSERT_TRUE(PuxIsSoundAvailable());
    ASSERT_NE(PuxPlaySoundEventNamed("event:/loop"), 0);
    EXPECT_GT(peakOver(6), 0.1f);
    scene->setPaused(true, PausedByController);
    EXPECT_EQ(scene->stateFlags, uint32_t(PausedByController));
    EXPECT_GT(peakOver(6), 0.1f);

    // With the scripts' consent the same pause silences the master bus, and resuming lets it play.
    scene->setPaused(false, PausedByController);
    PuxSprigStartGlobalFunction(GameScriptKeyForTest("allowPause"));
    scene->setPaused(true, PausedByController);
    EXPECT_EQ(peakOver(6), 0.0f);
    scene->setPaused(false, PausedByController);
    EXPECT_GT(peakOver(6), 0.1f);
}

TEST_F(GameSceneSoundTest, WithAConsoleAnErrorStopsTheSoundsAndPlaysTheErrorEvent) {
    GameScene* scene = boot("function _main(args) { }\n");
    ASSERT_TRUE(PuxIsSoundAvailable());
    const int32_t loop = PuxPlaySoundEventNamed("event:/loop");
    ASSERT_NE(loop, 0);
    PuxUpdateSound();
    PuxDebugConsole* console = PuxNewKept<PuxDebugConsole>();
    PuxDebugConsole::setShared(console);
    scene->playErrorSound("boot.sprig(3) failed");
    PuxUpdateSound();
    EXPECT_FALSE(PuxSoundInstanceExists(loop));
    // Only the error event plays the bank's "beep".
    EXPECT_EQ(playingSounds(), std::vector<std::string>{"beep"});
    PuxDebugConsole::setShared(nullptr);
    PuxRelease(console);
}
