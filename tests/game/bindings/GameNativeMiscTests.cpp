// The game family's smaller natives run by scripts in a launched game: directions, keys, the
// filters, screen emitters, the interpolation, achievements, analytics, leaderboards and the
// developer natives.
#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"
#include "game/Settings.h"

#include "engine/app/PuxAchievements.h"
#include "engine/foundation/PuxList.h"
#include "sprig/vm/PuxSprigHost.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The fixture also requires a current game scene, so tests can read its fields directly.
class GameNativeAMiscTest : public GameHarnessTest {
protected:
    void SetUp() override {
        GameHarnessTest::SetUp();
        useLooseFiles({{"scripts/defines.sprig", ""}, {"scripts/boot.sprig", ""}});
        ASSERT_TRUE(launch());
        ASSERT_NE(CurrentGameScene, nullptr);
    }

    static Sprig::Value run(const std::string& source) {
        Sprig::Value result{};
        PuxSprigExecString(&result, source.c_str(), false, false, "test", 1);
        return result;
    }
    // Values come back as text; floats carry an f suffix, as in "10f" below.
    static std::string runText(const std::string& source) { return GameHarnessValueText(run(source)); }

    // Runs the call and answers whether it logged the text exactly once more.
    bool reports(const std::string& call, const std::string& text) {
        const int32_t before = logCount(text);
        run(call);
        return logCount(text) == before + 1;
    }
};

TEST_F(GameNativeAMiscTest, DirectionsFlipAndKeysConvertBothWays) {
    // flipDir swaps 1 with 2 and 4 with 8, and maps 0 to 4. keyToString writes shift before
    // control, so the text differs from the one given to stringToKey even though the code
    // round-trips. With no key held, iskeydown answers 0 for both a name and a character code.
    const std::pair<const char*, std::string> cases[] = {
        {"flipDir(1)", "2"},        {"flipDir(2)", "1"},
        {"flipDir(4)", "8"},        {"flipDir(8)", "4"},
        {"flipDir(0)", "4"},        {"stringToKey(\"control+shift+s\")", std::to_string(0x30073)},
        {"stringToKey(null)", "0"}, {"keyToString(0x30073)", "shift+control+s"},
        {"keyToString(0)", ""},     {"iskeydown(\"a\")", "0"},
        {"iskeydown(97)", "0"},     {"isPreloading()", "0"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(runText(std::string("return ") + call), expected) << call;
}

TEST_F(GameNativeAMiscTest, TheLightingFilterChangesOnlyTheSettingsItsTableNames) {
    GameScene* scene = CurrentGameScene;
    // A copy of the settings is taken, so the fields the table does not name can be compared with
    // their earlier values.
    const LightingSettings before = scene->lighting;
    run("lightingFilter({power = 2})");
    EXPECT_EQ(scene->lighting.highlightPower, 2.0f);
    EXPECT_EQ(scene->lighting.enabled, before.enabled);
    EXPECT_EQ(scene->lighting.highlightIntensity, before.highlightIntensity);
    EXPECT_EQ(scene->lighting.ambientFactor.r, before.ambientFactor.r);
    EXPECT_EQ(scene->lighting.highlightColor.a, before.highlightColor.a);

    run("lightingFilter({enabled = 1.5, ambient = 0x80FF0000, dynamic = 0xFF00FF00, shadows = 0x400000FF,\n"
        "  midtones = 0, highlights = 0xFFFFFFFF, intensity = 3}, 1, 2)");
    const LightingSettings& after = scene->lighting;
    EXPECT_EQ(after.enabled, 1);
    EXPECT_EQ(after.ambientFactor.r, 1.0f);
    EXPECT_EQ(after.ambientFactor.g, 0.0f);
    EXPECT_NEAR(after.ambientFactor.a, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(after.dynamicFactor.g, 1.0f);
    EXPECT_EQ(after.shadowColor.b, 1.0f);
    EXPECT_EQ(after.midtoneColor.a, 0.0f);
    EXPECT_EQ(after.highlightColor.r, 1.0f);
    EXPECT_EQ(after.highlightIntensity, 3.0f);
    // power is absent from the second table, so it keeps the 2 set by the first call.
    EXPECT_EQ(after.highlightPower, 2.0f);

    // A float below 1 truncates to off.
    run("lightingFilter({enabled = 0.5})");
    EXPECT_EQ(scene->lighting.enabled, 0);
}

TEST_F(GameNativeAMiscTest, TheWaveFiltersReadTheirTablesAndABadPointIsZero) {
    GameScene* scene = CurrentGameScene;
    run("distortionFilter({enabled = 1, amount = 2, frequency = point(3, 4), amplitude = 7})");
    EXPECT_EQ(scene->distortionFilter.enabled, 1);
    EXPECT_EQ(scene->distortionFilter.amount, 2.0f);
    EXPECT_EQ(scene->distortionFilter.frequency.x, 3.0f);
    EXPECT_EQ(scene->distortionFilter.frequency.y, 4.0f);
    // amplitude is given as a number where a point is expected, so both of its components read as
    // 0.
    EXPECT_EQ(scene->distortionFilter.amplitude.x, 0.0f);
    EXPECT_EQ(scene->distortionFilter.amplitude.y, 0.0f);
    // speed is absent from the table and reads 1.
    EXPECT_EQ(scene->distortionFilter.speed.x, 1.0f);
    // The water is its own filter.
    EXPECT_EQ(scene->waterFilter.enabled, 0);
    run("waterFilter({speed = point(0.5, 0.25)})");
    EXPECT_EQ(scene->waterFilter.speed.x, 0.5f);
    EXPECT_EQ(scene->waterFilter.speed.y, 0.25f);
    // The water amount reads 4 without any script having set it.
    EXPECT_EQ(scene->waterFilter.amount, 4.0f);
}

TEST_F(GameNativeAMiscTest, BadArgumentsGiveTheUsageErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"lightingFilter(1)", "lightingFilter(props)"},
        {"distortionFilter(null)", "distortionFilter(props)"},
        {"waterFilter(\"x\")", "waterFilter(props)"},
        {"achievementProgress(3)", "achievementProgress(name)"},
        {"defineAchievement(1, {desc = \"x\"})", "defineAchievement(name,desc,total)"},
        {"defineAchievement(\"a\", 5)", "defineAchievement(name,desc,total)"},
        {"interp(0, 1, 2, 3)", "interp(from,to,time,[curve,],code)"},
        {"interp(0, 1, 2, function(v) {}, 3)", "interp(from,to,time,[curve,],code)"},
        {"startScreenEmitter(null, point(1, 2))", "startScreenEmitter(name,pos)"},
        {"shaderProps(1, 2, 3, 4)", "shaderProps(shader,prop,[min,max]|[x,y,z,w])"},
        {"adhocEvent(\"level\", \"score\")", "adhocEvent(event[,param,value,...]"},
    };
    for (const auto& [call, usage] : cases)
        EXPECT_TRUE(reports(call, usage)) << call;
}

TEST_F(GameNativeAMiscTest, AScreenEmitterThatCannotOpenIsAScriptError) {
    EXPECT_TRUE(
        reports("::id <- startScreenEmitter(\"nowhere\", point(1, 2))", "Can't open emitter nowhere"));
    // The error ends the script before the assignment, so ::id is never created.
    EXPECT_EQ(global("id"), "absent");
    // Ending an emitter that does not run changes nothing.
    run("endScreenEmitter(99, 1)\nendScreenEmitter(99)");
}

TEST_F(GameNativeAMiscTest, TheInterpolationCallsItsCodeWithTheEasedValue) {
    // interp returns 0 at once. Its code runs during later frames, and after twelve steps it has
    // been given the end value, 10f.
    EXPECT_EQ(runText("::seen <- -1\nreturn interp(0, 10, 0.1, function(v) { ::seen <- v })"), "0");
    step(12);
    EXPECT_EQ(global("seen"), "10f");
    // With a curve before the code.
    EXPECT_EQ(runText("return interp(5, 6, 0.1, 0, function(v) { ::seen <- v })"), "0");
    step(12);
    EXPECT_EQ(global("seen"), "6f");
}

TEST_F(GameNativeAMiscTest, TheCameraShakeDecaysInFourSecondsUnlessGivenATime) {
    GameScene* scene = CurrentGameScene;
    run("cameraShake(1)");
    EXPECT_EQ(scene->shakeDecay, 4.0f);
    EXPECT_GT(scene->shakeAmount, 0.0f);
    run("cameraShake(1, 2.5)");
    EXPECT_EQ(scene->shakeDecay, 2.5f);
    run("cameraShake(-1)");
    // A negative amount leaves no shake at all.
    EXPECT_EQ(scene->shakeAmount, 0.0f);
}

TEST_F(GameNativeAMiscTest, AchievementsAreDefinedReadAndMarked) {
    // Defining an achievement answers 1, and its progress starts at 0f.
    EXPECT_EQ(runText("return defineAchievement(\"lamps\", {desc = \"Light the lamps\", total = 4})"), "1");
    EXPECT_EQ(runText("return achievementProgress(\"lamps\")"), "0f");
    const int32_t queued = achievementUpdateQueue()->count();
    run("markAchievement(\"lamps\", \"north\")\nmarkAchievement(\"lamps\")\nmarkAchievement(3)");
    // The three mark calls together grow the update queue by exactly two.
    EXPECT_EQ(achievementUpdateQueue()->count(), queued + 2);
}

TEST_F(GameNativeAMiscTest, AnalyticsEventsOfAnyLengthAreAcceptedQuietly) {
    // Every logged line is counted, not only errors, so the final equality shows that none of
    // these calls logged anything.
    const int32_t errors = static_cast<int32_t>(logLines().size());
    run("adhocEvent(\"!ready\", \"a:1;b:2\")\n"
        "adhocEvent(\"level\", \"score\", 12, \"time\", 1.5, \"at\", point(3.7, -2.2), \"who\", null,\n"
        "  \"list\", [1], 7, \"x\")");
    // Far more text than any event holds: cut at the buffer's end.
    std::string call = "local long = \"" + std::string(1000, 'x') + "\"\nadhocEvent(\"big\"";
    // Forty-nine pairs of 1000-character strings give about 98,000 characters of parameters.
    for (int pair = 0; pair < 49; pair++)
        call += ", long, long";
    run(call + ")");
    run("leaderboards(\"init\", \"best\", 1)\nleaderboards(\"download\", \"best\")\n"
        "leaderboards(\"upload\", \"best\", 10, 1, 2, 3, 4, 5, 6)\nleaderboards(\"other\")\nleaderboards(1)\n"
        "emitterProp(1, 2, 3)");
    EXPECT_EQ(static_cast<int32_t>(logLines().size()), errors);
}

TEST_F(GameNativeAMiscTest, TheDeveloperNativesLogAndCrashOnlyForADeveloper) {
    EXPECT_TRUE(reports("debugError()", "This is a test error."));
    GameSettings.debug = 0;
    // With debug off, debugCrash returns, and the test goes on to the developer case below.
    run("debugCrash()");
    GameSettings.debug = 1;
    // The game runs threads of its own: the child starts afresh instead of forking them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With debug on, the call ends the process, which the death test expects; its message is not
    // checked.
    EXPECT_DEATH(run("debugCrash()"), "");
}

} // namespace
