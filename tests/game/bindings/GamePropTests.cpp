// "gameprop" as scripts call it on a booted game scene: the switches read back what was set,
// the layer flags stay inside their table, the facts, the scene's own state and the warnings of
// names a form does not know.
#include "tests/game/GameSceneTestFixture.h"

#include "game/bindings/GameNativeFamilies.h"
#include "game/bindings/GameRegisterNatives.h"

#include "engine/app/PuxPackFiles.h"

#include <algorithm>
#include <csignal>
#include <cstring>

namespace {

void gamePropFamily(Sprig::SprigVM* vm) {
    vm->registerNative("record", 1, 4, GameHarnessRecordNative);
    vm->registerNative("gameprop", 1, 3, GameGamePropNative);
}

constexpr GameNativeFamily gamePropFamilies[] = {{"gameprop", gamePropFamily}};

// The process-wide switches the native writes are put back after each test.
class GamePropTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        std::memcpy(savedSettings.layerFlags, GameSettings.layerFlags, sizeof GameSettings.layerFlags);
        savedSettings.showFps = GameSettings.showFps;
        savedSettings.showTextures = GameSettings.showTextures;
        savedSettings.showSounds = GameSettings.showSounds;
        savedSettings.loadTraceFlags = GameSettings.loadTraceFlags;
        savedSettings.showCross = GameSettings.showCross;
        savedSettings.showLightingGui = GameSettings.showLightingGui;
        savedTraceFlags = PuxResourceTraceFlags();
        savedInputMode = GameInputModeFlags;
        GameSetNativeFamilies(gamePropFamilies);
        GameSetNativesRegistration(GameRegisterNatives);
    }
    void TearDown() override {
        GameSetNativeFamilies({});
        GameSceneTest::TearDown();
        std::memcpy(GameSettings.layerFlags, savedSettings.layerFlags, sizeof GameSettings.layerFlags);
        GameSettings.showFps = savedSettings.showFps;
        GameSettings.showTextures = savedSettings.showTextures;
        GameSettings.showSounds = savedSettings.showSounds;
        GameSettings.loadTraceFlags = savedSettings.loadTraceFlags;
        GameSettings.showCross = savedSettings.showCross;
        GameSettings.showLightingGui = savedSettings.showLightingGui;
        GameSettings.clipboardErrors = false;
        PuxSetResourceTraceFlags(savedTraceFlags);
        GameInputModeFlags = savedInputMode;
    }

    // Boots a scene whose _main runs the body, and answers what it recorded.
    std::vector<std::string> gamePropRun(const std::string& body) {
        boot("function _main(args) {\n" + body + "\n}\n");
        return takeRecorded();
    }

    struct {
        bool layerFlags[18];
        int showFps, showTextures, showSounds, loadTraceFlags;
        bool showCross, showLightingGui;
    } savedSettings{};
    uint32_t savedTraceFlags = 0;
    uint32_t savedInputMode = 0;
};

TEST_F(GamePropTest, SwitchesReadBackWhatWasSet) {
    struct Case {
        const char* body;
        const char* recorded;
    };
    const Case cases[] = {
        // An integer set where a float is kept reads back as a float.
        {"gameprop(\"turbo\", 2); record(gameprop(\"turbo\"))", "2f"},
        // Integer switches keep the whole value, not 0 or 1.
        {"gameprop(\"show_fps\", 3); record(gameprop(\"show_fps\"))", "3"},
        {"gameprop(\"show_textures\", 2.7); record(gameprop(\"show_textures\"))", "2"},
        {"gameprop(\"show_loads\", 5); record(gameprop(\"show_loads\"))", "5"},
        // Byte flags keep whether the value was non-zero.
        {"gameprop(\"show_grid\", 7); record(gameprop(\"show_grid\"))", "1"},
        {"gameprop(\"hide_los\", 1); gameprop(\"hide_los\", 0); record(gameprop(\"hide_los\"))", "0"},
        {"gameprop(\"show_lighting_gui\", 1); record(gameprop(\"show_lighting_gui\"))", "1"},
        // hide_layer reads with two arguments and sets with three.
        {"gameprop(\"hide_layer\", 4, 1); record(gameprop(\"hide_layer\", 4), gameprop(\"hide_layer\", 5))",
         "1 0"},
        {"gameprop(\"disable_lighting\", 1); record(gameprop(\"hide_layer\", 17))", "1"},
        // Indexes outside the table are neither written nor read.
        {"gameprop(\"hide_layer\", 18, 1); gameprop(\"hide_layer\", -1, 1); gameprop(\"hide_layer\", 100000, "
         "1);"
         "record(gameprop(\"hide_layer\", 18), gameprop(\"hide_layer\", -1))",
         "0 0"},
        // Texts nothing fills, and the facts that hold on every machine.
        {"record(\"m\", gameprop(\"message\"), gameprop(\"flags\"), gameprop(\"user_display_name\"))",
         "m   "},
        {"record(gameprop(\"is_steam\"), gameprop(\"has_leaderboards\"), gameprop(\"adhoc_session\"))",
         "1 1 null"},
        // The sets give no result.
        {"record(gameprop(\"show_fps\", 1), gameprop(\"adhoc_session\", 1))", "null null"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.body);
        EXPECT_EQ(gamePropRun(entry.body), std::vector<std::string>{entry.recorded});
        PuxBaseScene::setRunningScene(nullptr, nullptr);
        PuxSprigStopVM();
    }
    // The settings on either side of the layer table are untouched by indexes 18 and -1.
    EXPECT_FALSE(GameSettings.runNoFocus);
    EXPECT_FALSE(GameSettings.clipboardErrors);
}

TEST_F(GamePropTest, LoadTracingReachesTheResourceLoaderToo) {
    // Set from a thread's later frame: the scene's start keeps its own trace flags while it loads.
    boot("function gamePropLater() { breakhere(); gameprop(\"show_loads\", 5) }\n"
         "function _main(args) { startthread(gamePropLater) }\n");
    frames(3);
    EXPECT_EQ(GameSettings.loadTraceFlags, 5);
    EXPECT_EQ(PuxResourceTraceFlags(), 5u);
}

TEST_F(GamePropTest, TheSceneAndThePreferencesTakeTheirSwitches) {
    GameScene* scene = boot("function _main(args) {\n"
                            "    gameprop(\"turbo\", 0.5)\n"
                            "    gameprop(\"background_color\", 0xff336699)\n"
                            "    gameprop(\"show_cross\", 2)\n"
                            "    gameprop(\"set_controllerui_active\", 1)\n"
                            "    record(gameprop(\"is_controllerui_active\"), gameprop(\"show_cross\"))\n"
                            "    gameprop(\"force_gc\")\n"
                            "}\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"1 1"});
    EXPECT_FLOAT_EQ(scene->timeScale, 0.5f);
    EXPECT_FLOAT_EQ(scene->clearColor.r, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(scene->clearColor.g, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(scene->clearColor.b, 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(scene->clearColor.a, 1.0f);
    EXPECT_TRUE(publicPrefs.getBool("debug/centerCross", false));
    EXPECT_EQ(scene->forceGarbageCollect, 1);
    EXPECT_NE(GameInputModeFlags & GameControllerUI, 0u);
}

TEST_F(GamePropTest, ClearingAStoreEmptiesAndSavesIt) {
    publicPrefs.setInt("kept", 4);
    privatePrefs.setInt("secret", 5);
    boot("function _main(args) { gameprop(\"clear_privateprefs\") }\n");
    EXPECT_EQ(privatePrefs.getInt("secret", 0), 0);
    EXPECT_EQ(publicPrefs.getInt("kept", 0), 4);
    EXPECT_NE(std::find(saves.begin(), saves.end(), "private 0"), saves.end());
}

TEST_F(GamePropTest, NamesAFormDoesNotKnowWarnWithTheArgumentCount) {
    // Without the developer switch the crash is unknown like any other name.
    GameSettings.debug = 0;
    boot("function _main(args) {\n"
         "    record(gameprop(\"nothing\"))\n"
         "    gameprop(\"hard_crash\")\n"
         "    gameprop(\"debug\", 1)\n"
         "    gameprop(\"turbo\", 1, 2)\n"
         "    gameprop(7, 1)\n"
         "}\n");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"null"});
    EXPECT_EQ(logCount("Unknown gameprop: nothing (1)"), 1);
    EXPECT_EQ(logCount("Unknown gameprop: hard_crash (1)"), 1);
    EXPECT_EQ(logCount("Unknown gameprop: debug (2)"), 1);
    EXPECT_EQ(logCount("Unknown gameprop: turbo (3)"), 1);
    EXPECT_EQ(logCount("Unknown gameprop:  (2)"), 1);
    EXPECT_EQ(GameSettings.debug, 0);
}

TEST_F(GamePropTest, TheCrashEndsTheProcessOnlyUnderTheDeveloperSwitch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GameSettings.debug = 1;
            boot("function _main(args) { gameprop(\"hard_crash\") }\n");
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

} // namespace
