// The demo's sounds as the game meets them: its "master" bank, read from the demo's pack by the
// scene's own bank loading, knows the demo's events and the music bus, and its footstep plays
// through the null output from the samples that the build rendered.
#include "tests/game/GameSceneTestFixture.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxResources.h"
#include "sys/fmod/FmodStandIn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The largest magnitude of a capture of the null output (32-bit float stereo WAV).
float demoSoundCapturePeak(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 44u) << path;
    float peak = 0.0f;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        float sample;
        std::memcpy(&sample, bytes.data() + at, 4);
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

} // namespace

// Sound on, the scene booted on loose scripts, then the demo's pack opened for its bank.
class GameSceneDemoSoundTest : public GameSceneTest {
protected:
    void SetUp() override {
        setenv("GLOAMRUN_SOUND_OUTPUT", "null", 1);
        FmodStandIn_SetLogFunction([](const char*) {});
        GameSceneTest::SetUp();
        PuxSetSoundIdRanges({3000000, 2147483647, 3000000}, {20000000, 29999999, 20000000});
        publicPrefs.setBool("disableAudio", false);
        previousLoader = PuxRunningResourceLoader();
    }

    void TearDown() override {
        GameSceneTest::TearDown();
        PuxShutdownSound();
        PuxResetPackFiles();
        PuxSetResourceLoader(previousLoader);
        unsetenv("GLOAMRUN_SOUND_OUTPUT");
    }

    void openDemoPack() {
        PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
        PuxResetPackFiles();
        PuxInstallPackResourceLoader();
        PuxObject* opened = PuxOpenPackFileNamed(GLOAMRUN_DEMO_PACK, false);
        ASSERT_FALSE(PuxIsError(opened)) << PuxErrorMessage(opened);
        ASSERT_NE(PuxFindPackedFile("master.bank"), nullptr);
    }

    TemporaryFolder capture;
    PuxResourceLoader* previousLoader = nullptr;
};

TEST_F(GameSceneDemoSoundTest, TheDemoBankLoadsFromThePackAndTheFootstepPlays) {
    GameScene* scene = boot("function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    // Nothing on the loose scripts' path holds a bank: sound starts without one.
    EXPECT_FALSE(PuxIsSoundAvailable());
    openDemoPack();
    scene->loadMasterBank();
    ASSERT_TRUE(PuxIsSoundAvailable());

    for (const char* event : {"event:/system/screenshot", "event:/system/error", "event:/demo/step",
                              "event:/demo/talk", "event:/demo/lamp"})
        EXPECT_TRUE(PuxHasSoundEvent(event)) << event;
    // The music bus answers for its volume: the game keeps it at half the stored value.
    scene->setSoundVolume("music", 0.8f);
    EXPECT_FLOAT_EQ(PuxGetSoundBusVolume("music"), 0.4f);

    const std::string path = capture.path + "/capture.wav";
    ASSERT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), path.c_str()), FMOD_OK);
    ASSERT_NE(PuxPlaySoundEventNamed("event:/demo/step"), 0);
    bool stepPlayed = false;
    for (int32_t update = 0; update < 6; update++) {
        PuxUpdateSound();
        for (int32_t channel = 0; channel < PuxGetSoundMaxChannels(); ++channel) {
            PuxSoundChannelRecord record;
            if (PuxSoundChannelStats(channel, &record) == FMOD_OK && record.playing &&
                std::strcmp(record.soundName, "step") == 0)
                stepPlayed = true;
        }
    }
    EXPECT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), nullptr), FMOD_OK);
    EXPECT_TRUE(stepPlayed);
    EXPECT_GT(demoSoundCapturePeak(path), 0.05f);
}
