// The game settings read from the public preferences, the developer switch, the key bindings,
// the two angle-to-direction functions and the game's debug-console command handler.
#include "game/GameApp.h"
#include "game/Settings.h"

#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "sprig/vm/PuxSprigHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Info-level log lines of the current test; the listener lambda captures nothing and reaches this
// list through the function's static.
std::vector<std::string>& settingsLoggedInfo() {
    static std::vector<std::string> lines;
    return lines;
}

// The public store of each test holds the preference text it is given; the developer switch's
// variables are cleared for the test and put back afterwards.
class SettingsTest : public ::testing::Test {
protected:
    // Installs this test's store, saves and unsets both switch variables and keeps only info-level
    // log lines; an unset variable is saved as nullopt so that teardown can tell it from an empty
    // one.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxSetPublicPreferences(&store);
        for (const char* variable : {"GLOAMRUN_DEBUG", "GLOAMRUN_CONSOLE"}) {
            const char* value = std::getenv(variable);
            savedVariables.emplace_back(variable,
                                        value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(variable);
        }
        settingsLoggedInfo().clear();
        PuxLogSetListener([](int32_t level, const char* text) {
            if (level == PuxLogLevelInfo) settingsLoggedInfo().push_back(text);
        });
    }

    // Removes the listener first, then puts each variable back as it was, setting the saved text
    // or unsetting it, and uninstalls the store before draining the pools.
    void TearDown() override {
        PuxLogSetListener(nullptr);
        for (auto& [variable, value] : savedVariables) {
            if (value)
                setenv(variable.c_str(), value->c_str(), 1);
            else
                unsetenv(variable.c_str());
        }
        PuxSetPublicPreferences(nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    // Parses the text into the store, where 0 means success; a failed ASSERT here returns from
    // this helper only, and the calling test carries on.
    void usePreferences(const std::string& text) {
        ASSERT_EQ(store.setValuesFromBytes(text.data(), int32_t(text.size())), 0) << text;
    }

    // Values that no default equals, so that a field load leaves alone shows.
    static void scrambleSettings() {
        // Writes straight into the global GameSettings; every layer flag goes false so that the
        // default one, index 7, shows when load sets it.
        Settings& settings = GameSettings;
        settings.debug = 9;
        settings.debugConsoleMode = 0;
        settings.debugInputOnDelay = -1;
        settings.mouseWheelSpeed = -1.0f;
        settings.runNoFocus = true;
        settings.clipboardErrors = true;
        settings.garbageCollect = -1.0f;
        settings.garbageCollectLevel = -1.0f;
        settings.pixelPerfect = -1;
        settings.adhocalytics = -1;
        settings.localAchievements = true;
        settings.showAchievements = true;
        for (bool& flag : settings.layerFlags)
            flag = false;
    }

    PuxUserPrefs store;
    RecordingApp app;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedVariables;
};

TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaults) {
    scrambleSettings();
    Settings::load();
    const Settings& settings = GameSettings;
    EXPECT_EQ(settings.debugInputOnDelay, 2);
    EXPECT_EQ(settings.mouseWheelSpeed, 5.0f);
    EXPECT_FALSE(settings.runNoFocus);
    EXPECT_FALSE(settings.clipboardErrors);
    EXPECT_EQ(settings.garbageCollect, 1800.0f);
    EXPECT_EQ(settings.garbageCollectLevel, 3.0f);
    EXPECT_EQ(settings.pixelPerfect, 16);
    EXPECT_EQ(settings.debug, 0);
    EXPECT_EQ(settings.debugConsoleMode, 0);
    EXPECT_EQ(settings.adhocalytics, 5);
    EXPECT_FALSE(settings.localAchievements);
    EXPECT_FALSE(settings.showAchievements);
    for (int index = 0; index < 18; index++)
        EXPECT_EQ(settings.layerFlags[index], index == 7) << "layer flag " << index;
    EXPECT_TRUE(app.warnings.empty());
}

TEST_F(SettingsTest, StoredValuesReplaceTheDefaults) {
    // adhocalytics lives inside the debug block, while the other keys sit at the top level.
    usePreferences(
        "debugInputOnDelay: 4\r\nmouseWheelSpeed: 2.5\r\nrunNoFocus: 1\r\nclipboardErrors: 1\r\n"
        "garbageCollect: 60\r\ngarbageCollectLevel: 1.5\r\npixelPerfect: 8\r\n"
        "localAchievements: 1\r\nshowAchievements: 1\r\ndebug: {\r\n    adhocalytics: 7.9\r\n}\r\n");
    scrambleSettings();
    Settings::load();
    const Settings& settings = GameSettings;
    EXPECT_EQ(settings.debugInputOnDelay, 4);
    EXPECT_EQ(settings.mouseWheelSpeed, 2.5f);
    EXPECT_TRUE(settings.runNoFocus);
    EXPECT_TRUE(settings.clipboardErrors);
    EXPECT_EQ(settings.garbageCollect, 60.0f);
    EXPECT_EQ(settings.garbageCollectLevel, 1.5f);
    EXPECT_EQ(settings.pixelPerfect, 8);
    EXPECT_EQ(settings.adhocalytics, 7) << "the float is truncated";
    EXPECT_TRUE(settings.localAchievements);
    EXPECT_TRUE(settings.showAchievements);
}

// Out-of-range floats clamp, so 3e10 becomes INT_MAX and -3e10 INT_MIN, while -2.9, in range, is
// cut toward zero to -2 just as 7.9 becomes 7.
TEST_F(SettingsTest, AnAdhocalyticsValuePastTheIntRangeSaturates) {
    const std::pair<const char*, int> cases[] = {
        {"30000000000.0", INT_MAX}, {"-30000000000.0", INT_MIN}, {"-2.9", -2}};
    for (const auto& [text, expected] : cases) {
        usePreferences(std::string("debug: {\r\n    adhocalytics: ") + text + "\r\n}\r\n");
        Settings::load();
        EXPECT_EQ(GameSettings.adhocalytics, expected) << text;
    }
}

TEST_F(SettingsTest, TheDeveloperSwitchSetsDebugAndTheConsoleMode) {
    struct Case {
        const char* debugText;
        const char* consoleText;
        int debug;
        int consoleMode;
        size_t warnings;
    };
    // Numeric text sets the value, negatives included; unset and empty give 0 with no warning;
    // text that is not wholly a number, such as trailing letters, a value past the int range or a
    // lone space, gives 0, and each such case yields two warnings in all.
    const Case cases[] = {
        {"1", "1", 1, 1, 0},   {"3", nullptr, 3, 0, 0}, {nullptr, "2", 0, 2, 0},       {"", "", 0, 0, 0},
        {"-4", "0", -4, 0, 0}, {"yes", "1x", 0, 0, 2},  {"99999999999", " ", 0, 0, 2},
    };
    for (const Case& test : cases) {
        // Warnings are cleared per case so each count belongs to that case alone, and each
        // variable is set or unset afresh.
        app.warnings.clear();
        for (auto [variable, text] :
             {std::pair{"GLOAMRUN_DEBUG", test.debugText}, std::pair{"GLOAMRUN_CONSOLE", test.consoleText}}) {
            if (text != nullptr)
                setenv(variable, text, 1);
            else
                unsetenv(variable);
        }
        scrambleSettings();
        Settings::load();
        const std::string label = std::string(test.debugText ? test.debugText : "unset") + " / " +
                                  (test.consoleText ? test.consoleText : "unset");
        EXPECT_EQ(GameSettings.debug, test.debug) << label;
        EXPECT_EQ(GameSettings.debugConsoleMode, test.consoleMode) << label;
        EXPECT_EQ(app.warnings.size(), test.warnings) << label;
    }
}

// GameSettings is a static object: an extra release and an autorelease drained afterwards must
// leave it immortal and still of class Settings.
TEST_F(SettingsTest, TheStaticInstanceCannotBeReleasedAway) {
    EXPECT_STREQ(GameSettings.className(), "Settings");
    EXPECT_TRUE(GameSettings.isImmortal());
    PuxRelease(PuxRetain(&GameSettings));
    PuxRelease(&GameSettings);
    PuxAutorelease(&GameSettings);
    PuxAutoreleasePoolDrainAll();
    EXPECT_TRUE(GameSettings.isImmortal());
    EXPECT_STREQ(GameSettings.className(), "Settings");
}

TEST_F(SettingsTest, KeyBindingsComeFromTheirPreferenceOrTheDefaults) {
    struct Case {
        const char* preferences;
        int32_t quitKey;
        int32_t screenshotKey;
    };
    // An empty store gives both defaults; a quit or takeScreenshot text changes only its own key;
    // keybindings that are a string, or a quit that is a dictionary, are ignored and the defaults
    // stay.
    const Case cases[] = {
        {"", 0x40071, 0x20073},
        {"keybindings: {\r\n    quit: \"control+q\"\r\n}\r\n", 0x20071, 0x20073},
        {"keybindings: {\r\n    takeScreenshot: \"shift+p\"\r\n}\r\n", 0x40071, 0x10070},
        {"keybindings: \"control+q\"\r\n", 0x40071, 0x20073},
        {"keybindings: {\r\n    quit: {}\r\n}\r\n", 0x40071, 0x20073},
    };
    for (const Case& test : cases) {
        usePreferences(test.preferences);
        // The -1 fields are the two that load overwrites, defaults included; 5 and 6 mark the exit
        // and step keys it leaves alone.
        KeyBindings bindings{5, -1, -1, 6};
        Settings::loadKeyBindings(&bindings);
        EXPECT_EQ(bindings.quitKey, test.quitKey) << test.preferences;
        EXPECT_EQ(bindings.screenshotKey, test.screenshotKey) << test.preferences;
        EXPECT_EQ(bindings.exitKey, 5) << "the exit and step keys are not loaded";
        EXPECT_EQ(bindings.stepKey, 6);
    }
}

TEST_F(SettingsTest, KeyBindingsFillTheGameRecordByDefault) {
    usePreferences("keybindings: {\r\n    quit: \"control+q\"\r\n}\r\n");
    Settings::loadKeyBindings();
    EXPECT_EQ(GameKeyBindings.quitKey, 0x20071);
    EXPECT_EQ(GameKeyBindings.screenshotKey, 0x20073);
}

TEST(DirectionTest, QuartersOfTheCircle) {
    // Quarters: 45 to 135 gives 1, 136 to 225 gives 4, 226 to 315 gives 2 and the rest of 0 to 359
    // gives 8; every case outside 0 to 359 gives 8 without wrapping, so 405 gives 8, not the 1 of
    // 45.
    const std::pair<int, int> cases[] = {
        {0, 8},   {44, 8},  {45, 1},  {90, 1},   {135, 1},     {136, 4},     {180, 4},
        {225, 4}, {226, 2}, {270, 2}, {315, 2},  {316, 8},     {359, 8},     {360, 8},
        {405, 8}, {-10, 8}, {-90, 8}, {-180, 8}, {INT_MIN, 8}, {INT_MAX, 8},
    };
    for (const auto& [degrees, direction] : cases)
        EXPECT_EQ(directionFromAngle(degrees), direction) << degrees;
}

// With tolerance 10, an angle within 10 of its quarter's middle keeps that quarter's direction;
// further out it leans to the neighbour on that side, but only if the mask, whose bits are the
// directions, allows it. For 79 in the right quarter, whose middle is 90, the angle is 11 below,
// so it leans back to 8, and with bit 8 cleared it stays 1; even mask 0 keeps the own direction,
// as 169 giving 4 shows.
TEST(DirectionTest, ToleranceLeansToAnAllowedNeighbourPastTheMiddle) {
    struct Case {
        int degrees;
        int mask;
        int direction;
    };
    // All four direction bits: 1, 2, 4 and 8.
    const int all = 15;
    const Case cases[] = {
        // Right: back below 80, front above 100.
        {79, all, 8},
        {80, all, 1},
        {100, all, 1},
        {101, all, 4},
        {79, all & ~8, 1},
        {101, all & ~4, 1},
        {45, all, 8},
        {135, all, 4},
        // Front: right below 170, left above 190.
        {169, all, 1},
        {170, all, 4},
        {190, all, 4},
        {191, all, 2},
        {169, 0, 4},
        {191, all & ~2, 4},
        {225, all, 2},
        // Back: left from 316 to 349, right from 11 to 44.
        {316, all, 2},
        {349, all, 2},
        {350, all, 8},
        {10, all, 8},
        {11, all, 1},
        {44, all, 1},
        {349, all & ~2, 8},
        {11, all & ~1, 8},
        {0, all, 8},
        {-10, all, 8},
        {400, all, 8},
        // Left: front below 260, back above 280.
        {226, all, 4},
        {259, all, 4},
        {260, all, 2},
        {280, all, 2},
        {281, all, 8},
        {315, all & ~8, 2},
    };
    for (const Case& test : cases)
        EXPECT_EQ(directionFromAngleWithTolerance(test.degrees, test.mask, 10), test.direction)
            << test.degrees << " mask " << test.mask;
    // With INT_MAX every angle is within tolerance, so 80 keeps 1; with INT_MIN it leans back to
    // 8, as a deviation past the tolerance does.
    EXPECT_EQ(directionFromAngleWithTolerance(80, all, INT_MIN), 8) << "no overflow at the borders";
    EXPECT_EQ(directionFromAngleWithTolerance(80, all, INT_MAX), 1);
}

// Starts the VM with no start hook and defines marks and mark(), so a line run by the scripts
// leaves an m; teardown stops the VM before the base teardown.
class ConsoleCommandTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        PuxSprigStartVM(nullptr);
        PuxSprigExecString(nullptr, "marks <- \"\"\nfunction mark() { marks += \"m\" }\n", false, false,
                           "test", 1);
    }
    void TearDown() override {
        PuxSprigStopVM();
        SettingsTest::TearDown();
    }
    std::string marks() {
        const char* text =
            Sprig::valueText(PuxSprigExecString(nullptr, "return marks", false, false, "test", 1));
        return text != nullptr ? text : "";
    }
};

TEST_F(ConsoleCommandTest, AQuestionMarkAtTheEndListsTheCommandsAndAnythingElseGoesToTheScripts) {
    const std::vector<std::string> help = {"Help:", "  h|history", "  clear", "  quit", "  ![0-9]", "  ?"};
    struct Case {
        const char* line;
        bool helps;
        const char* marks;
        const char* warning;
    };
    // A ? that ends the line once trailing spaces, tabs and newlines are dropped lists the help
    // and runs nothing, even after a call such as mark(); a ? anywhere else gives an Unknown
    // warning instead; a plain call runs in the scripts.
    const Case cases[] = {
        {"?", true, "", nullptr},           {"?  ", true, "", nullptr},
        {"what?\t \n", true, "", nullptr},  {"mark()?", true, "", nullptr},
        {"a?b", false, "", "Unknown: a?b"}, {"?x", false, "", "Unknown: ?x"},
        {"mark()", false, "m", nullptr},
    };
    // marks, the logged lines and the warnings are reset per case, so each comparison sees that
    // line's effects alone.
    for (const Case& test : cases) {
        PuxSprigExecString(nullptr, "marks <- \"\"", false, false, "test", 1);
        settingsLoggedInfo().clear();
        app.warnings.clear();
        EXPECT_EQ(GameApp::consoleCommand(PuxStringIntern(test.line)), PuxStatusOk) << test.line;
        EXPECT_EQ(settingsLoggedInfo(), test.helps ? help : std::vector<std::string>{}) << test.line;
        EXPECT_EQ(marks(), test.marks) << test.line;
        EXPECT_EQ(app.warnings, test.warning != nullptr ? std::vector<std::string>{test.warning}
                                                        : std::vector<std::string>{})
            << test.line;
    }
    EXPECT_EQ(GameApp::consoleCommand(nullptr), PuxStatusOk);
}

} // namespace
