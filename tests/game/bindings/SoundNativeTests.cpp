// The sound natives run from scripts in the game launched on loose files, with a small "master"
// bank on the sound stand-in's null output: event ids, persistent and local plays, positions,
// volumes, parameters, the listener, pauses and stops.
#include "tests/support/SoundCapture.h"
#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"
#include "game/world/Entity.h"

#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigVM.h"
#include "sys/fmod/FmodStandIn.h"
#include "sys/fmod/FmodStudio.h"

#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class SoundNativeTest : public GameHarnessTest {
protected:
    void SetUp() override {
        GameHarnessTest::SetUp();
        FmodStandIn_SetLogFunction([](const char*) {});
        useLooseFiles({{"scripts/defines.sprig", ""},
                       {"scripts/boot.sprig", "function _main(args) { }\n"},
                       {"sounds/master.bank", GameHarnessReadFile(GLOAMRUN_BINDINGS_SOUND_BANK)}});
        // A fatal failure in SetUp makes gtest skip the test body, so every test can count on the
        // master bank being loaded and sound being available.
        ASSERT_TRUE(launch());
        ASSERT_TRUE(PuxIsSoundAvailable());
        // Clears the messages from launching, so that each test's logCount and logLines checks see
        // only what its own scripts caused.
        log.clear();
    }
    void TearDown() override {
        // Entities hold script tables: they go while the script machine still runs.
        Entity::clearRegistry();
        GameHarnessTest::TearDown();
        FmodStandIn_SetLogFunction(nullptr);
    }

    // The value of the script text (which ends in a return), as the harness writes values.
    static std::string run(const std::string& source) {
        Sprig::Value out{};
        // The text runs under the chunk name "sound-test", and its returned value lands in out.
        PuxSprigExecString(&out, source.c_str(), false, false, "sound-test", 1);
        // The text form is what the expectations compare against: "null", "1", or a float such as
        // "0.8f".
        return GameHarnessValueText(out);
    }
    // atoi turns "null" and any other non-numeric text into 0, so a null result and a real zero
    // look the same here. Tests that must tell them apart use run instead.
    static int32_t runInt(const std::string& source) { return std::atoi(run(source).c_str()); }

    // The peak of what the null output mixes over that many updates.
    float peakOver(int32_t updates) {
        // Each call writes to the same file in the save folder and overwrites the previous
        // capture.
        const std::string path = saveFolder.path + "/capture.wav";
        // Capture starts before the updates so that it holds exactly what those updates mix.
        EXPECT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), path.c_str()), FMOD_OK);
        for (int32_t i = 0; i < updates; i++)
            PuxUpdateSound();
        // A null path ends the capture, and the peak is read from the file only after that.
        EXPECT_EQ(FmodStandIn_CaptureToFile(PuxSoundStudioSystem(), nullptr), FMOD_OK);
        return SoundCapturePeak(path);
    }
    static int32_t playingChannels() {
        int32_t playing = 0;
        for (int32_t channel = 0; channel < PuxGetSoundMaxChannels(); ++channel) {
            PuxSoundChannelRecord record;
            // A channel whose stats call fails counts as not playing.
            if (PuxSoundChannelStats(channel, &record) == FMOD_OK && record.playing) playing++;
        }
        return playing;
    }
    static FMOD_VECTOR instancePosition(int32_t instanceId) {
        FMOD_3D_ATTRIBUTES attributes{};
        // If the lookup fails, the failure is recorded without stopping the test, and the zeroed
        // attributes give the origin.
        EXPECT_EQ(FMOD_Studio_EventInstance_Get3DAttributes(PuxSoundInstance(instanceId), &attributes),
                  FMOD_OK);
        return attributes.position;
    }
};

// The sixteen sound natives must sit in consecutive slots, starting at the slot of defineSound, in
// exactly the order of the table below.
TEST_F(SoundNativeTest, TheSixteenNativesAreRegisteredTogetherInTheirOrderWithTheirCounts) {
    struct Registration {
        const char* name;
        int32_t minimum;
        int32_t maximum;
    };
    const Registration expected[] = {
        {"defineSound", 1, 1},   {"flushSounds", 0, 0},     {"isSoundPlaying", 1, 1},
        {"loadSoundBank", 1, 1}, {"pauseAllSounds", 1, 2},  {"playSound", 1, 3},
        {"playSoundAt", 2, 4},   {"playSoundVolume", 2, 2}, {"soundListenerAt", 1, 2},
        {"soundMute", 0, 1},     {"soundParam", 3, 4},      {"soundVolume", 1, 2},
        {"stopAllSounds", 0, 1}, {"stopLocalSounds", 0, 0}, {"stopSound", 1, 1},
        {"validateSound", 1, 1},
    };
    Sprig::SprigVM* vm = PuxSprigHostVM();
    ASSERT_NE(vm, nullptr);
    const int32_t first = vm->nativeIndex("defineSound");
    ASSERT_GE(first, 0);
    // The bound of 16 matches the table's length, so adding a native means changing both.
    for (int32_t i = 0; i < 16; i++) {
        Sprig::NativeFunction* native = vm->nativeAt(first + i);
        ASSERT_NE(native, nullptr);
        EXPECT_STREQ(native->name->cString(), expected[i].name);
        EXPECT_EQ(native->minimumArguments, expected[i].minimum) << expected[i].name;
        EXPECT_EQ(native->maximumArguments, expected[i].maximum) << expected[i].name;
    }
}

TEST_F(SoundNativeTest, EventPathsGetOneIdEachAndOtherTextWarnsOrGivesNothing) {
    // The id is taken before the cases so that the first case can check that defining the same
    // path again gives back that same id.
    const int32_t hum = runInt("return defineSound(\"event:/hum\")");
    EXPECT_NE(hum, 0);
    struct PathCase {
        const char* script;
        std::string result;
        const char* warning;
    };
    const PathCase cases[] = {
        {"return defineSound(\"event:/hum\")", std::to_string(hum), nullptr},
        {"return defineSound(\"music/theme\")", "null", "FMOD event music/theme missing event:/"},
        {"return defineSound(12)", "null", nullptr},
        // A path the banks do not hold still gets an id; playing it finds nothing.
        {"return defineSound(\"event:/nowhere\") != 0", "1", nullptr},
        {"return validateSound(\"event:/spot\")", "1", nullptr},
        {"return validateSound(\"event:/nowhere\")", "0", nullptr},
        {"return validateSound(\"spot\")", "null", nullptr},
        {"return validateSound(null)", "null", nullptr},
        {"return playSound(defineSound(\"event:/nowhere\"))", "0", "Sound event:/nowhere can't be found."},
        {"return playSound(123)", "0", "Sound UNKNOWN can't be found."},
        {"return playSound(0)", "0", nullptr},
        {"return playSoundAt(0, point(1, 1))", "0", nullptr},
        {"return loadSoundBank(7)", "0", nullptr},
        {"return loadSoundBank(\"missing\")", "-1", "Can't load missing.bank"},
    };
    // The log is cleared for each case. A case with no expected warning must leave no warning
    // lines at all, not just miss a particular one.
    for (const PathCase& c : cases) {
        log.clear();
        EXPECT_EQ(run(c.script), c.result) << c.script;
        if (c.warning != nullptr)
            EXPECT_EQ(logCount(c.warning), 1) << c.script;
        else
            EXPECT_EQ(logLines(PuxLogLevelWarning), std::vector<std::string>{}) << c.script;
    }
}

// Each call below gets arguments of the wrong type and still returns a value. No error line is
// logged, and the game does not exit.
TEST_F(SoundNativeTest, ArgumentsOfTheWrongTypeReadLenientlyWithoutAnError) {
    struct OddCase {
        const char* script;
        const char* result;
    };
    const OddCase cases[] = {
        {"return soundParam(-1, null, 1)", "null"},
        {"return soundParam(\"x\", 5, {})", "null"},
        {"return playSoundAt(defineSound(\"event:/spot\"), {}) != 0", "1"},
        {"return playSoundVolume(\"x\", \"y\")", "0"},
        {"return isSoundPlaying(\"x\")", "0"},
        {"return stopAllSounds(null)", "null"},
        {"return pauseAllSounds(null, null)", "null"},
        {"return soundListenerAt(null)", "null"},
        {"return soundVolume(null, 1)", "null"},
        {"return stopSound([])", "null"},
    };
    for (const OddCase& c : cases) {
        log.clear();
        EXPECT_EQ(run(c.script), c.result) << c.script;
        EXPECT_EQ(logLines(PuxLogLevelError), std::vector<std::string>{}) << c.script;
    }
    // An empty exits list shows that no script error ended the game.
    EXPECT_TRUE(exits.empty());
}

TEST_F(SoundNativeTest, PathsAndPersistentFlagsSurviveStopLocalSoundsAndLocalPlaysStop) {
    // Each play as the script writes it, and whether "stopLocalSounds" leaves it playing.
    struct PlayCase {
        const char* call;
        bool persistent;
    };
    const PlayCase cases[] = {
        {"playSound(\"event:/hum\")", true},
        {"playSound(\"event:/hum\", 0)", true},
        {"playSound(::hum, 1)", true},
        {"playSound(::hum, 0)", false},
        {"playSound(::hum)", false},
        {"playSound(::hum, \"yes\")", false},
        // With three arguments the middle one is not read.
        {"playSound(::hum, 0, 1)", true},
        {"playSound(::hum, 1, \"yes\")", false},
        {"playSoundAt(::hum, point(1, 2))", false},
        {"playSoundAt(::hum, point(1, 2), 1)", true},
        {"playSoundAt(::hum, point(1, 2), \"yes\")", false},
        // A fourth flag replaces the third unless it is a string.
        {"playSoundAt(::hum, point(1, 2), 1, 0)", false},
        {"playSoundAt(::hum, point(1, 2), 0, 1)", true},
        {"playSoundAt(::hum, point(1, 2), 1, \"no\")", true},
        {"playSoundVolume(::hum, 0.5)", false},
    };
    // The id is kept in the script global ::hum, so every case plays the same defined sound.
    run("::hum <- defineSound(\"event:/hum\"); return 0");
    std::vector<int32_t> ids;
    for (const PlayCase& c : cases) {
        ids.push_back(runInt(std::string("return ") + c.call));
        // A zero id would mean the play failed, and that case's persistence check would then mean
        // nothing.
        EXPECT_NE(ids.back(), 0) << c.call;
    }
    // Only local plays stop. The thirty flushes give the stops updates to take effect before
    // isSoundPlaying is read, since a stop is reported only after some updates, as the last test
    // shows.
    run("stopLocalSounds(); return 0");
    for (int32_t i = 0; i < 30; i++)
        run("flushSounds(); return 0");
    // The ids line up with the cases by index, so the expected flag comes from the case that made
    // each id.
    for (size_t i = 0; i < ids.size(); i++)
        EXPECT_EQ(runInt("return isSoundPlaying(" + std::to_string(ids[i]) + ")"),
                  cases[i].persistent ? 1 : 0)
            << cases[i].call;
}

TEST_F(SoundNativeTest, PlaySoundAtPlacesTheSoundAtAPointOrAnEntityAndANumberGivesNoPosition) {
    {
        // The scope drains anything autoreleased while the entity is made. The entity itself stays
        // in the registry that TearDown clears.
        PuxAutoreleaseScope pool;
        Sprig::Value table{};
        PuxSprigExecString(&table, "::hero <- {}; return ::hero", false, false, "sound-test", 1);
        Entity* hero = Entity::create(table, PuxNew<PuxString>("hero"), 0, nullptr);
        ASSERT_NE(hero, nullptr);
        // The 2D point (3.5, 6.25) is expected back as the 3D position (3.5, 0, 6.25): the point's
        // y becomes z, and y stays 0.
        hero->setPosition(PuxPoint{3.5f, 6.25f});
    }
    run("::spot <- defineSound(\"event:/spot\"); return 0");
    struct PlaceCase {
        const char* where;
        FMOD_VECTOR position;
    };
    // A bare number and a plain table with x and y both give no position, so the instance stays at
    // the origin.
    const PlaceCase cases[] = {
        {"::hero", {3.5f, 0.0f, 6.25f}},
        {"point(-2, 9.5)", {-2.0f, 0.0f, 9.5f}},
        {"7", {0.0f, 0.0f, 0.0f}},
        {"{x = 4, y = 4}", {0.0f, 0.0f, 0.0f}},
    };
    for (const PlaceCase& c : cases) {
        const int32_t id = runInt(std::string("return playSoundAt(::spot, ") + c.where + ")");
        ASSERT_NE(id, 0) << c.where;
        const FMOD_VECTOR at = instancePosition(id);
        EXPECT_FLOAT_EQ(at.x, c.position.x) << c.where;
        EXPECT_FLOAT_EQ(at.y, c.position.y) << c.where;
        EXPECT_FLOAT_EQ(at.z, c.position.z) << c.where;
    }
}

TEST_F(SoundNativeTest, PlaySoundVolumePlaysAtThatVolumeAndSoundVolumeSetsAnInstance) {
    run("::hum <- defineSound(\"event:/hum\"); return 0");
    const int32_t full = runInt("return playSound(::hum)");
    // Full volume sets the baseline for the ratios below. It must be above 0.1 for those ratios to
    // mean anything.
    const float fullPeak = peakOver(6);
    ASSERT_GT(fullPeak, 0.1f);
    // Stopping the first sound keeps its output out of the next capture.
    run("stopAllSounds(); return 0");

    runInt("return playSoundVolume(::hum, 0.5)");
    // The peak scales linearly with volume. For example, a full peak of 0.8 expects a half-volume
    // peak between 0.384 and 0.416.
    EXPECT_NEAR(peakOver(6) / fullPeak, 0.5f, 0.02f);
    run("stopAllSounds(); return 0");

    const int32_t quiet = runInt("return playSound(::hum)");
    // A number as the first argument sets the volume of that instance rather than of a bus.
    run("soundVolume(" + std::to_string(quiet) + ", 0.25); return 0");
    EXPECT_NEAR(peakOver(6) / fullPeak, 0.25f, 0.02f);
    // After stopAllSounds, a new play gets a different id from the earlier one.
    EXPECT_NE(full, quiet);
}

TEST_F(SoundNativeTest, BusVolumesGoThroughTheSceneAndMuteReadsUnmuted) {
    // The script reads back 0.8, but the bus itself then reports 0.4. So the value the script sets
    // passes through the scene before it reaches the bus.
    EXPECT_EQ(run("soundVolume(\"music\", 0.8); return soundVolume(\"music\")"), "0.8f");
    EXPECT_FLOAT_EQ(PuxGetSoundBusVolume("music"), 0.4f);
    // A null volume reads as 0, and a non-numeric string reads as 1.
    EXPECT_EQ(run("soundVolume(\"sfx\", null); return soundVolume(\"sfx\")"), "0f");
    EXPECT_EQ(run("soundVolume(\"sfx\", \"loud\"); return soundVolume(\"sfx\")"), "1f");
    EXPECT_EQ(run("return soundVolume(3)"), "null");
    // The mute request returns null and changes nothing: soundMute() still reads 0 afterwards.
    EXPECT_EQ(run("return soundMute()"), "0");
    EXPECT_EQ(run("return soundMute(1)"), "null");
    EXPECT_EQ(run("return soundMute()"), "0");
}

TEST_F(SoundNativeTest, ParametersByValueAndLabelAnswerOneOnlyWhenNotSet) {
    // The first two plays are stopped by stopAllSounds, which leaves gone as a stopped instance.
    // Only live keeps playing.
    const int32_t hum = runInt("return playSound(\"event:/hum\")");
    const int32_t gone = runInt("return playSound(\"event:/hum\")");
    run("stopAllSounds(); return 0");
    const int32_t live = runInt("return playSound(\"event:/hum\")");
    ASSERT_NE(hum, 0);
    const std::string l = std::to_string(live);
    const std::string g = std::to_string(gone);
    struct ParamCase {
        std::string call;
        const char* result;
        const char* warning;
    };
    const ParamCase cases[] = {
        {"soundParam(" + l + ", \"pitch\", \"high\")", "null", nullptr},
        {"soundParam(" + l + ", \"pitch\", 0)", "null", nullptr},
        {"soundParam(-1, \"weather\", \"rain\")", "null", nullptr},
        {"soundParam(-1, \"nothing\", 1)", "1", "Unknown global param nothing"},
        // The value form never passes the quiet flag.
        {"soundParam(-1, \"nothing\", 1, 2)", "1", "Unknown global param nothing"},
        {"soundParam(-1, \"nothing\", \"wet\", 2)", "1", nullptr},
        {"soundParam(-1, \"nothing\", \"wet\")", "1", "Unknown global param nothing:wet"},
        // A stopped instance: the value form warns even when asked to be quiet; the label form
        // that no global parameter takes either is quiet.
        {"soundParam(" + g + ", \"pitch\", 1, 2)", "1", "Unknown param pitch"},
        {"soundParam(" + g + ", \"pitch\", \"wet\", 2)", "1", nullptr},
        {"soundParam(0, \"pitch\", 1)", "null", nullptr},
    };
    // When no warning is expected, no log line may contain "param" at all.
    for (const ParamCase& c : cases) {
        log.clear();
        EXPECT_EQ(run("return " + c.call), c.result) << c.call;
        if (c.warning != nullptr)
            EXPECT_EQ(logCount(c.warning), 1) << c.call;
        else
            EXPECT_EQ(logCount("param"), 0) << c.call;
    }
    float value = -1.0f;
    // The label "high" set on live reads back from the instance as the value 1.
    run("soundParam(" + l + ", \"pitch\", \"high\"); return 0");
    ASSERT_EQ(FMOD_Studio_EventInstance_GetParameterByName(PuxSoundInstance(live), "pitch", &value, nullptr),
              FMOD_OK);
    EXPECT_FLOAT_EQ(value, 1.0f);
    // The global "weather" holds 1 because of the earlier case that set the label "rain" with id
    // -1.
    ASSERT_EQ(FMOD_Studio_System_GetParameterByName(PuxSoundStudioSystem(), "weather", &value, nullptr),
              FMOD_OK);
    EXPECT_FLOAT_EQ(value, 1.0f);
}

TEST_F(SoundNativeTest, TheListenerGoesToAPositionAndAnUnknownNameFails) {
    struct ListenerCase {
        const char* call;
        FMOD_VECTOR position;
    };
    const ListenerCase cases[] = {
        {"soundListenerAt(point(5, 7))", {5.0f, 0.0f, 7.0f}},
        {"soundListenerAt({x = 2, y = 3}, 9)", {2.0f, 0.0f, 3.0f}},
        {"soundListenerAt(\"camera\")", {0.0f, 0.0f, 0.0f}},
    };
    // Each call is followed by reading listener 0 straight from the studio system.
    for (const ListenerCase& c : cases) {
        run(std::string(c.call) + "; return 0");
        FMOD_3D_ATTRIBUTES attributes{};
        ASSERT_EQ(FMOD_Studio_System_GetListenerAttributes(PuxSoundStudioSystem(), 0, &attributes, nullptr),
                  FMOD_OK);
        EXPECT_FLOAT_EQ(attributes.position.x, c.position.x) << c.call;
        EXPECT_FLOAT_EQ(attributes.position.y, c.position.y) << c.call;
        EXPECT_FLOAT_EQ(attributes.position.z, c.position.z) << c.call;
    }
    // The call fails: the script goes no further (a script error is fatal to the game here).
    log.clear();
    // The failing call ends the script, so the assignment to ::after never runs.
    run("soundListenerAt(\"mic\"); ::after <- 1; return 1");
    EXPECT_EQ(logCount("Unknown listener: mic"), 1);
    EXPECT_EQ(global("after"), "absent");
}

TEST_F(SoundNativeTest, PausesAndStopsActOnTheirBus) {
    // Judging by the bus checks below, tune plays on "music". Its output must be audible before
    // any pause.
    run("::tune <- playSound(\"event:/tune\"); return 0");
    ASSERT_GT(peakOver(4), 0.1f);
    struct PauseCase {
        const char* call;
        bool audible;
    };
    const PauseCase cases[] = {
        {"pauseAllSounds(\"music\", 1)", false},
        {"pauseAllSounds(\"music\", 0)", true},
        {"pauseAllSounds(1)", false},
        {"pauseAllSounds(0)", true},
        {"pauseAllSounds(7, 1)", false},
        {"pauseAllSounds(null, 0)", true},
    };
    for (const PauseCase& c : cases) {
        run(std::string(c.call) + "; return 0");
        // Each pause state is judged over four fresh updates. The pause cases alternate, so each
        // one undoes the one before.
        EXPECT_EQ(peakOver(4) > 0.1f, c.audible) << c.call;
    }

    // A bus stops at once; the others play on.
    const int32_t hum = runInt("return playSound(\"event:/hum\")");
    run("flushSounds(); return 0");
    // Two channels play here: tune on "music" and hum on "sfx".
    ASSERT_EQ(playingChannels(), 2);
    run("stopAllSounds(\"music\"); flushSounds(); return 0");
    EXPECT_EQ(playingChannels(), 1);
    run("stopAllSounds(\"sfx\"); flushSounds(); return 0");
    EXPECT_EQ(playingChannels(), 0);
    // After stopping "sfx" with a flush, hum's id reports not playing.
    EXPECT_EQ(runInt("return isSoundPlaying(" + std::to_string(hum) + ")"), 0);
}

TEST_F(SoundNativeTest, StopEverythingNowForgetsEveryIdAtOnceAndStopSoundWaitsForTheReport) {
    const int32_t tune = runInt("return playSound(\"event:/tune\")");
    const int32_t hum = runInt("return playSound(\"event:/hum\")");
    run("flushSounds(); return 0");
    // With this flag, every id is forgotten at once, so the checks below pass without any flush.
    run("stopAllSounds(4194304); return 0");
    for (int32_t id : {tune, hum})
        EXPECT_EQ(runInt("return isSoundPlaying(" + std::to_string(id) + ")"), 0);
    EXPECT_EQ(playingChannels(), 0);

    const std::string again = std::to_string(runInt("return playSound(\"event:/hum\")"));
    run("flushSounds(); stopSound(" + again + "); return 0");
    // Right after stopSound, the id still reports playing, because the stop has not yet been
    // reported back.
    EXPECT_EQ(runInt("return isSoundPlaying(" + again + ")"), 1);
    int32_t updates = 0;
    // The loop is capped at 120 flushes. Together, the two checks below require the report to
    // arrive after at least one flush but before the cap.
    while (runInt("return isSoundPlaying(" + again + ")") == 1 && updates < 120) {
        run("flushSounds(); return 0");
        updates++;
    }
    EXPECT_GT(updates, 0);
    EXPECT_LT(updates, 120);
    // A zero id returns null.
    EXPECT_EQ(run("return stopSound(0)"), "null");
}

} // namespace
