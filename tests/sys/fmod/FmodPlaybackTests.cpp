// What the null output mixes, measured from its WAV capture: the tone's level and length, the
// instance volume, buses paused, muted and scaled by a VCA, both kinds of stop, the 3-D level and
// pan, looping, stereo samples and the limit on voices. Each update mixes 1/60 s (800 frames).
#include "tests/sys/fmod/FmodTestSupport.h"

#include "sys/fmod/FmodMixer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace FmodTest;

// Checks begin one Block after a change, because the change is expected to take effect within one
// mix block.
constexpr size_t Block = FmodStandIn::MixBlockFrames;
// The gap between cases in the 3-D test, where one extra update runs after each stop.
constexpr size_t FramesPerUpdate = 800;
// A level the mixer never reaches from a silent input.
constexpr float Silence = 1e-4f;

// Every test loads the master bank and captures the null output from SetUp onward, so capture
// frame 0 is the first frame mixed in the test. capture() ends the capture and reads the WAV back.
class FmodPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        bank = sound.load(fixtureBanks().master + ".bank");
        sound.startCapture(capturePath());
    }
    std::string capturePath() const { return folder / "capture.wav"; }
    Capture capture() { return sound.endCapture(capturePath()); }

    // Members are destroyed in reverse order, so sound is released before the folder holding the
    // capture is removed.
    TemporaryFolder folder;
    SoundSystem sound;
    FMOD_STUDIO_BANK* bank = nullptr;
};

TEST_F(FmodPlayback, TheTonePeaksAtItsVolumeForHalfASecond) {
    // The first instance plays at event volume 0.5 for 0.5 s, then silence runs to 0.75 s. The
    // second instance adds instance volume 0.5, so it peaks at 0.5 × 0.5 = 0.25 from 0.75 s to
    // 1.25 s.
    sound.start("event:/tone", true);
    sound.run(0.75);
    FMOD_STUDIO_EVENTINSTANCE* quieter = sound.start("event:/tone", true);
    ASSERT_EQ(FMOD_Studio_EventInstance_SetVolume(quieter, 0.5f), FMOD_OK);
    sound.run(0.75);
    const Capture mixed = capture();
    // The event's volume is 0.5: every tenth of a second of the tone peaks there, then silence.
    for (size_t tenth = 0; tenth < 5; ++tenth) {
        const size_t from = frames(0.1 * double(tenth));
        EXPECT_NEAR(mixed.peak(from, from + frames(0.1)), 0.5f, 0.01f) << "tenth " << tenth;
    }
    EXPECT_LT(mixed.peak(frames(0.5), frames(0.75)), Silence);
    EXPECT_NEAR(mixed.peak(frames(0.75), frames(1.25)), 0.25f, 0.01f) << "at instance volume 0.5";
    // The last twentieth before 1.25 s is still at 0.25, so the second tone lasts its full half
    // second.
    EXPECT_NEAR(mixed.peak(frames(1.2), frames(1.25)), 0.25f, 0.01f);
    EXPECT_LT(mixed.peak(frames(1.25), frames(1.5)), Silence);
    // 1.5 s is 90 updates of 800 frames, and the capture must hold exactly that many frames.
    EXPECT_EQ(mixed.left.size(), frames(1.5));
}

TEST_F(FmodPlayback, BusPauseMuteAndTheMasterVcaSilenceTheBusUntilUndone) {
    FMOD_STUDIO_BUS* sfx = sound.bus("bus:/sfx");
    FMOD_STUDIO_VCA* master = nullptr;
    ASSERT_EQ(FMOD_Studio_System_GetVCA(sound.studio, "vca:/master", &master), FMOD_OK);
    struct Case {
        const char* name;
        // silence(true) applies the case's silencing, and silence(false) undoes it.
        std::function<FMOD_RESULT(bool)> silence;
    };
    const Case cases[] = {
        {"paused", [&](bool on) { return FMOD_Studio_Bus_SetPaused(sfx, on); }},
        {"muted", [&](bool on) { return FMOD_Studio_Bus_SetMute(sfx, on); }},
        {"master VCA at 0", [&](bool on) { return FMOD_Studio_VCA_SetVolume(master, on ? 0.0f : 1.0f); }},
    };
    // Each case spans 0.1 + 0.1 + 0.5 = 0.7 s of capture, so case n starts at n × 0.7 s.
    size_t start = 0;
    for (const Case& test : cases) {
        sound.start("event:/tone", true);
        sound.run(0.1);
        ASSERT_EQ(test.silence(true), FMOD_OK);
        sound.run(0.1);
        ASSERT_EQ(test.silence(false), FMOD_OK);
        sound.run(0.5);
        start += frames(0.7);
    }
    const Capture mixed = capture();
    start = 0;
    for (const Case& test : cases) {
        EXPECT_NEAR(mixed.peak(start, start + frames(0.1)), 0.5f, 0.01f) << test.name;
        // Skips one Block after the silencing call before requiring silence.
        EXPECT_LT(mixed.peak(start + frames(0.1) + Block, start + frames(0.2)), Silence) << test.name;
        EXPECT_NEAR(mixed.peak(start + frames(0.2) + Block, start + frames(0.3)), 0.5f, 0.01f) << test.name;
        start += frames(0.7);
    }
    float volume = -1.0f, finalVolume = -1.0f;
    ASSERT_EQ(FMOD_Studio_VCA_GetVolume(master, &volume, &finalVolume), FMOD_OK);
    // The third case finished by setting the VCA back to 1.
    EXPECT_EQ(volume, 1.0f);
    ASSERT_EQ(FMOD_Studio_Bus_SetVolume(sfx, 0.5f), FMOD_OK);
    ASSERT_EQ(FMOD_Studio_Bus_GetVolume(sfx, &volume, &finalVolume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(finalVolume, 0.5f);
    // A negative bus volume is refused.
    EXPECT_EQ(FMOD_Studio_Bus_SetVolume(sfx, -1.0f), FMOD_ERR_INVALID_PARAM);
}

TEST_F(FmodPlayback, AStopFadesOutWithinTheFadeTimeOrEndsWithinOneBlock) {
    // The hum loops, at the listener's position at full level.
    for (FMOD_STUDIO_STOP_MODE mode : {FMOD_STUDIO_STOP_ALLOWFADEOUT, FMOD_STUDIO_STOP_IMMEDIATE}) {
        FMOD_STUDIO_EVENTINSTANCE* hum = sound.start("event:/hum", true);
        sound.run(0.1);
        ASSERT_EQ(FMOD_Studio_EventInstance_Stop(hum, mode), FMOD_OK);
        sound.run(0.3);
    }
    const Capture mixed = capture();
    const size_t stop = frames(0.1);
    const size_t fade = frames(FmodStandIn::FadeOutSeconds);
    EXPECT_NEAR(mixed.peak(0, stop), 1.0f, 0.01f);
    // The first quarter of the fade still peaks above half the level, which shows a ramp rather
    // than a cut.
    EXPECT_GT(mixed.peak(stop, stop + fade / 4), 0.5f) << "fading, not cut";
    EXPECT_LT(mixed.peak(stop + fade, frames(0.4)), Silence);

    // The immediate stop's run begins 0.1 + 0.3 = 0.4 s in.
    const size_t second = frames(0.4);
    EXPECT_NEAR(mixed.peak(second, second + stop), 1.0f, 0.01f);
    // An immediate stop must be silent from one Block after the stop onward.
    EXPECT_LT(mixed.peak(second + stop + Block, second + frames(0.4)), Silence);
}

TEST_F(FmodPlayback, ThreeDEventsFallWithDistanceAndPanToTheirSide) {
    struct Case {
        FMOD_VECTOR listenerForward;
        FMOD_VECTOR position;
        float left;
        float right;
    };
    // Minimum distance 1, maximum 20: level 1 / distance between them, 1/20 beyond.
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 1}, 1.0f, 1.0f},    {{0, 0, 1}, {0, 0, 20}, 0.05f, 0.05f},
        {{0, 0, 1}, {0, 0, 40}, 0.05f, 0.05f}, {{0, 0, 1}, {10, 0, 0}, 0.0f, 0.1f},
        {{0, 0, 1}, {-10, 0, 0}, 0.1f, 0.0f},  {{0, 0, 1}, {0, 5, -5}, 0.1414f, 0.1414f},
        {{0, 0, -1}, {10, 0, 0}, 0.1f, 0.0f},
    };
    // Each case plays for 0.2 s, then one update stops it. The next case therefore starts
    // frames(0.2) + 800 frames later, as the reading loop advances.
    const double each = 0.2;
    for (const Case& test : cases) {
        // The listener sits at the origin with up along +y. The last case faces -z, which swaps
        // the sides, so x = +10 is heard on the left. Worked levels: x = 10 is at distance 10,
        // giving 1/10 = 0.1 on one side. (0, 5, -5) is at distance √50 ≈ 7.071, giving ≈ 0.1414 on
        // both sides. 40 lies beyond the maximum of 20, so it stays at 1/20 = 0.05.
        FMOD_3D_ATTRIBUTES listener{{0, 0, 0}, {0, 0, 0}, test.listenerForward, {0, 1, 0}};
        ASSERT_EQ(FMOD_Studio_System_SetListenerAttributes(sound.studio, 0, &listener, nullptr), FMOD_OK);
        FMOD_STUDIO_EVENTINSTANCE* hum = sound.start("event:/hum", true);
        FMOD_3D_ATTRIBUTES where{test.position, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        ASSERT_EQ(FMOD_Studio_EventInstance_Set3DAttributes(hum, &where), FMOD_OK);
        sound.run(each);
        ASSERT_EQ(FMOD_Studio_EventInstance_Stop(hum, FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
        sound.update();
    }
    const Capture mixed = capture();
    size_t start = 0;
    for (const Case& test : cases) {
        const size_t from = start + Block, to = start + frames(each);
        EXPECT_NEAR(mixed.peakLeft(from, to), test.left, 0.005f)
            << test.position.x << "," << test.position.y << "," << test.position.z;
        EXPECT_NEAR(mixed.peakRight(from, to), test.right, 0.005f)
            << test.position.x << "," << test.position.y << "," << test.position.z;
        start += frames(each) + FramesPerUpdate;
    }
    // Only listener 0 is accepted, so index 1 is refused.
    FMOD_3D_ATTRIBUTES listener{};
    EXPECT_EQ(FMOD_Studio_System_SetListenerAttributes(sound.studio, 1, &listener, nullptr),
              FMOD_ERR_INVALID_PARAM);
}

TEST_F(FmodPlayback, ALoopingEventPlaysUntilStoppedAndStereoKeepsItsSides) {
    FMOD_STUDIO_EVENTINSTANCE* hum = sound.start("event:/hum", true);
    sound.start("event:/wide", true);
    sound.run(2.0);
    ASSERT_EQ(FMOD_Studio_EventInstance_Stop(hum, FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
    sound.run(0.1);
    const Capture mixed = capture();
    // hum.wav lasts 0.5 s, so a peak of 1.0 at 1.5 to 2.0 s can come only from looping.
    EXPECT_NEAR(mixed.peak(frames(1.5), frames(2.0)), 1.0f, 0.01f) << "the half-second hum still plays";
    EXPECT_LT(mixed.peak(frames(2.0) + Block, frames(2.1)), Silence);
    // The wide sample sounds on the left only, for its quarter second, over the hum.
    EXPECT_NEAR(mixed.peakLeft(0, frames(0.25)), 2.0f, 0.02f);
    // Left 2.0 is the hum's 1.0 plus the wide sample's 1.0. Right carries the hum alone, because
    // the wide sample's right channel is zero.
    EXPECT_NEAR(mixed.peakRight(0, frames(0.25)), 1.0f, 0.01f);
}

// One channel only. The hum, started at 0.25 s while the half-second tone plays, gets no voice
// until the tone ends at 0.5 s.
TEST(FmodVoices, BeyondTheChannelCountVoicesWaitSilentlyForAFreeOne) {
    TemporaryFolder folder;
    SoundSystem sound(1);
    sound.load(fixtureBanks().master + ".bank");
    sound.startCapture(folder / "capture.wav");
    sound.start("event:/tone", true);
    sound.run(0.25);
    sound.start("event:/hum", true);
    sound.run(0.5);
    const Capture mixed = sound.endCapture(folder / "capture.wav");
    // Between 0.25 and 0.5 s only the tone's 0.5 is heard, so the waiting hum is not mixed.
    EXPECT_NEAR(mixed.peak(frames(0.25), frames(0.5)), 0.5f, 0.01f) << "the tone alone";
    EXPECT_NEAR(mixed.peak(frames(0.5) + Block, frames(0.75)), 1.0f, 0.01f) << "the hum once the tone ended";
}

} // namespace
