// The game application's launch in-process under the game test harness (the Win32 stand-in's
// headless back end and the recording graphics device): the packs made by puxpack, the version and title, the
// development road under the developer switch, the missing-pack fatal path, the window presets and flags,
// --rmprefs, the private store's mode, the sound id ranges and the debug console.
#include "game/GameApp.h"
#include "game/GameConsoleFont.h"
#include "game/GameScene.h"
#include "game/Settings.h"

#include "tests/support/TemporaryFolder.h"
#include "tests/support/game/GameHarness.h"

#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxFileAccess.h"
#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxSoundState.h"
#include "engine/app/PuxSteam.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/foundation/PuxVersion.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/graphics/PuxShellServices.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxImage.h"
#include "platform/QYWindowController.h"
#include "runtime/KZObject.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/Win32MessageBox.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The game application under the harness, with packs of the fixture's boot scripts.
class GameLaunchTest : public GameHarnessTest {
protected:
    // A pack of the files (name, bytes) made by puxpack, with the fixture's boot scripts (its
    // "defines.sprig" and compiled "Gloamrun.sprk"); answers its base name (without ".puxpack1").
    std::string makePack(const GameHarnessFiles& files) {
        // The two boot files go first and the test's own files after them; both boot files are
        // read from the build's fixture paths.
        GameHarnessFiles all = {{"defines.sprig", GameHarnessReadFile(GLOAMRUN_GAME_BOOT_DEFINES)},
                                {"Gloamrun.sprk", GameHarnessReadFile(GLOAMRUN_GAME_BOOT_BUNDLE)}};
        all.insert(all.end(), files.begin(), files.end());
        // The harness writes the pack and answers its base name, which usePack and the tests that
        // rename packs use.
        return GameHarness::makePack("", all);
    }

    void usePack(const GameHarnessFiles& files) { GameHarness::usePack(makePack(files)); }
};

TEST_F(GameLaunchTest, APackLaunchStartsTheGameSceneWithTheBuildFromUserInfo) {
    // A null value leaves the developer switch off for this test, so launch takes the pack road.
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    // Build 7 here becomes the version "1.0.7" and the log line "Version 1.0 build 7 (Windows)".
    usePack({{"UserInfo.json", "{\"build\": 7}"}});
    // This one preference is expected to turn on both the default min and mag linear filters.
    PuxPublicPreferences()->setBool("filterLinear", true);

    ASSERT_TRUE(launch());

    ASSERT_NE(PuxRunningScene, nullptr);
    EXPECT_STREQ(PuxRunningScene->className(), "GameScene");
    EXPECT_EQ(CurrentGameScene, PuxRunningScene);
    EXPECT_STREQ(PuxVersionString()->cString(), "1.0.7");
    EXPECT_EQ(windowTitle(), "Gloamrun");
    EXPECT_TRUE(PuxGetGraphics()->device->compressedTexturesEnabled);
    EXPECT_TRUE(PuxImageDefaults.integerAnchors);
    EXPECT_TRUE(PuxDefaultMinFilterLinear && PuxDefaultMagFilterLinear);
    // Without the switch no development path is kept.
    EXPECT_EQ(app->devPath.get(), nullptr);
    EXPECT_EQ(GamePackStatus, 0);
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(logged("fixture boot"));
    // Only the four configuration lines are kept, so the comparison checks their order and ignores
    // any other logging.
    std::vector<std::string> wanted;
    for (const std::string& line : logLines())
        if (line == "RELEASE" || line == "RETAIL" || line == "Using packfiles." ||
            line.rfind("Version", 0) == 0)
            wanted.push_back(line);
    EXPECT_EQ(wanted, (std::vector<std::string>{"RELEASE", "RETAIL", "Using packfiles.",
                                                "Version 1.0 build 7 (Windows)"}));
}

TEST_F(GameLaunchTest, TheTitleFollowsWhatThePackSaysAboutTheBuild) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        const char* title;
        const char* version;
    };
    // With no UserInfo.json the title carries the version "1.0.0"; with a valid build it is the
    // plain title; a malformed file leaves both at their defaults.
    const Case cases[] = {
        {{{"other.json", "{}"}}, "Gloamrun 1.0.0", "1.0.0"},
        // There but not a dictionary: version and title stay as they were.
        {{{"UserInfo.json", "[1, 2"}}, "Gloamrun", "1.0.0"},
        {{{"UserInfo.json", "{\"build\": 12}"}}, "Gloamrun", "1.0.12"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.title);
        // TearDown then SetUp gives each case a fresh harness; the fixture's own SetUp ran before
        // the loop and its TearDown runs after it.
        TearDown();
        SetUp();
        usePack(entry.files);
        ASSERT_TRUE(launch());
        EXPECT_EQ(windowTitle(), entry.title);
        EXPECT_STREQ(PuxVersionString()->cString(), entry.version);
        EXPECT_STREQ(PuxRunningScene->className(), "GameScene");
    }
}

TEST_F(GameLaunchTest, TheDeveloperSwitchWithADevelopmentFolderTakesTheLooseRoad) {
    // "1" turns the developer switch on, and with the development folder below, launch takes the
    // loose-file road.
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", "1");
    TemporaryFolder development;
    PuxPublicPreferences()->setString("gameDevPath", PuxNew<PuxString>(development.path.c_str()));
    // The banks path is added among the search paths as given, with no development prefix.
    PuxPublicPreferences()->setString("banksPath", PuxNew<PuxString>("/banks/"));

    ASSERT_TRUE(launch());

    EXPECT_EQ(windowTitle(), "Gloamrun 1.0.0 (dev)");
    ASSERT_NE(app->devPath.get(), nullptr);
    EXPECT_EQ(app->devPath->cString(), development.path);
    std::vector<std::string> paths;
    PuxArray<PuxString*>* searched = PuxSearchPaths();
    // A null list of search paths is tolerated and simply leaves the list empty.
    for (int32_t index = 0; searched != nullptr && index < searched->count(); ++index)
        paths.emplace_back(searched->objectAtIndex(index)->cString());
    const std::string& d = development.path;
    // Each path added goes before the earlier ones.
    const std::vector<std::string> expected = {d + "/spritesheets/", d + "/fonts/",    "/banks/",
                                               d + "/sounds/",       d + "/data/text", d + "/data/",
                                               d + "/scripts/"};
    // Only the first seven entries are compared; others may follow them.
    ASSERT_GE(paths.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + long(expected.size())), expected);
    // The absence of this log line shows no packs were used.
    EXPECT_FALSE(logged("Using packfiles."));
    EXPECT_STREQ(PuxRunningScene->className(), "GameScene");
}

TEST_F(GameLaunchTest, WithoutPacksOrTheSwitchLaunchEndsOnTheFatalPathWithoutAScene) {
    struct Case {
        const char* debugSwitch;
        bool devFolder;
    };
    // The development folder alone does nothing without the switch.
    const Case cases[] = {{nullptr, false}, {nullptr, true}, {"1", false}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.debugSwitch != nullptr ? "switch" : "no switch") +
                     (entry.devFolder ? ", folder" : ""));
        TearDown();
        SetUp();
        GameEnvironmentVariable debug("GLOAMRUN_DEBUG", entry.debugSwitch);
        // The pack base name points at files that do not exist in the pack folder.
        PuxPublicPreferences()->setString("packFiles", PuxNew<PuxString>((packFolder / "Missing").c_str()));
        if (entry.devFolder)
            PuxPublicPreferences()->setString("gameDevPath", PuxNew<PuxString>(packFolder.path.c_str()));

        EXPECT_FALSE(launch());

        // A single exit with code 1 is recorded, and no scene is made.
        EXPECT_EQ(exits, std::vector<int32_t>{1});
        EXPECT_EQ(GamePackStatus, 3);
        EXPECT_EQ(PuxRunningScene, nullptr);
        EXPECT_TRUE(logged("PackFiles not found (3)."));
        // Takes the message boxes raised by the fatal path so they do not carry into the next
        // case.
        Win32HeadlessTakeMessageBoxes();
    }
}

TEST_F(GameLaunchTest, ADamagedFirstPackEndsWithItsOwnError) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    const std::string base = packFolder / "Broken";
    // An eight-byte file stands in as the first pack, so the pack is found but fails its own
    // check, and the error names the file instead of status 3.
    packFolder.write("Broken.puxpack1", std::string("\xff\xff\xff\x7f\x10\0\0\0", 8));
    PuxPublicPreferences()->setString("packFiles", PuxNew<PuxString>(base.c_str()));

    EXPECT_FALSE(launch());

    EXPECT_EQ(exits, std::vector<int32_t>{1});
    EXPECT_EQ(PuxRunningScene, nullptr);
    EXPECT_TRUE(logged("Packfile " + base + ".puxpack1 corrupt."));
    EXPECT_FALSE(logged("PackFiles not found (3)."));
    Win32HeadlessTakeMessageBoxes();
}

TEST_F(GameLaunchTest, LaterPacksWithoutTheFirstEndWithTheFirstPacksError) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    const std::string made = makePack({{"UserInfo.json", "{\"build\": 1}"}});
    const std::string base = packFolder / "Second";
    // The made pack is renamed to a later index under a new base, so only a second pack exists for
    // that base.
    ASSERT_EQ(std::rename((made + ".puxpack1").c_str(), (base + ".puxpack2").c_str()), 0);
    PuxPublicPreferences()->setString("packFiles", PuxNew<PuxString>(base.c_str()));

    EXPECT_FALSE(launch());

    EXPECT_EQ(exits, std::vector<int32_t>{1});
    EXPECT_EQ(PuxRunningScene, nullptr);
    const std::vector<std::string> lines = logLines();
    // The error line begins with "Packfile " and names the missing first pack file under the new
    // base.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("Packfile ", 0) == 0 &&
               line.find(base + ".puxpack1d not found") != std::string::npos;
    }));
    EXPECT_FALSE(logged("PackFiles not found (3)."));
    Win32HeadlessTakeMessageBoxes();
}

TEST_F(GameLaunchTest, ThePresetsAndTheCommandLineChooseTheWindow) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    struct Case {
        const char* emulateScreen;
        std::vector<std::string> arguments;
        PuxPoint size;
        bool fullscreen;
    };
    // "1080" gives 1920x1080; "1080 " with a trailing space, "720" and "nonsense" give 1280x720;
    // "-W" and no arguments give full screen.
    const Case cases[] = {
        {"1080", {"-w"}, {1920, 1080}, false}, {"1080 ", {"--windowed"}, {1280, 720}, false},
        {"720", {"-w"}, {1280, 720}, false},   {"nonsense", {"-w"}, {1280, 720}, false},
        {nullptr, {"-W"}, {1280, 720}, true},  {nullptr, {}, {1280, 720}, true},
    };
    Win32HeadlessSetMonitors({{{0, 0, 2560, 1440}, {0, 0, 2560, 1440}}});
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.emulateScreen != nullptr ? entry.emulateScreen : "(none)") + " " +
                     ::testing::PrintToString(entry.arguments));
        TearDown();
        SetUp();
        // Set again after each SetUp so every launch sees a 2560x1440 monitor.
        Win32HeadlessSetMonitors({{{0, 0, 2560, 1440}, {0, 0, 2560, 1440}}});
        usePack({{"UserInfo.json", "{\"build\": 1}"}});
        if (entry.emulateScreen != nullptr)
            PuxPublicPreferences()->setString("emulateScreen", PuxNew<PuxString>(entry.emulateScreen));
        ASSERT_TRUE(launch(entry.arguments));
        // Full screen is switched on at the start of the first frame.
        app->drainTaskQueue(app->frameStartQueue);
        EXPECT_EQ(app->isFullscreen(), entry.fullscreen);
        // The window size is checked only in the windowed cases.
        if (!entry.fullscreen) {
            const PuxPoint size = app->windowSize();
            EXPECT_EQ(size.x, entry.size.x);
            EXPECT_EQ(size.y, entry.size.y);
        }
        ASSERT_NE(GameArguments(), nullptr);
        // Every argument passed to launch is kept in GameArguments.
        EXPECT_EQ(GameArguments()->count(), int32_t(entry.arguments.size()));
    }
}

TEST_F(GameLaunchTest, RmprefsClearsAndWritesThePublicStoreThenExitsWithOneBeforeAnyWindow) {
    PuxPublicPreferences()->setInt("keptScore", 41);
    PuxPublicPreferences()->setString("emulateScreen", PuxNew<PuxString>("1080"));
    // Saving is forced and waited for, so the file on disk holds both keys before launch.
    ASSERT_TRUE(PuxPublicPreferences()->save(PuxUserPrefsSaveForced | PuxUserPrefsSaveWait));
    ASSERT_NE(saveFolder.read("Prefs.json").find("keptScore"), std::string::npos);

    // With --rmprefs, launch answers false and exits with 1, even though "-w" is also given.
    EXPECT_FALSE(launch({"-w", "--rmprefs"}));

    EXPECT_EQ(exits, std::vector<int32_t>{1});
    // No window is made, which shows the exit comes before any window is created.
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(PuxRunningScene, nullptr);
    const std::string written = saveFolder.read("Prefs.json");
    EXPECT_EQ(written.find("keptScore"), std::string::npos) << written;
    EXPECT_EQ(written.find("emulateScreen"), std::string::npos) << written;
}

TEST_F(GameLaunchTest, ThePlainPrivateStoreNeedsTheDeveloperSwitchAsWellAsDiddle) {
    struct Case {
        const char* debugSwitch;
        int32_t diddle;
        bool plain;
    };
    // Only the switch together with diddle 7836 gives a plain store; 7835, or 7836 without the
    // switch, or 0, leave it not plain.
    const Case cases[] = {
        {nullptr, 7836, false},
        {"1", 7836, true},
        {"1", 7835, false},
        {nullptr, 0, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.diddle) + (entry.debugSwitch != nullptr ? " with the switch" : ""));
        TearDown();
        SetUp();
        GameEnvironmentVariable debug("GLOAMRUN_DEBUG", entry.debugSwitch);
        usePack({{"UserInfo.json", "{\"build\": 1}"}});
        PuxPublicPreferences()->setInt("diddle", entry.diddle);
        ASSERT_TRUE(launch());
        PuxPrivatePreferences()->setString("secretWord", PuxNew<PuxString>("lanternlight"));
        ASSERT_TRUE(PuxPrivatePreferences()->save(PuxUserPrefsSaveForced | PuxUserPrefsSaveWait));
        // The private store is written to save.bin in the save folder; its secret word shows as
        // plain text only when the store is plain.
        const std::string stored = saveFolder.read("save.bin");
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.find("lanternlight") != std::string::npos, entry.plain) << stored.substr(0, 80);
    }
}

TEST_F(GameLaunchTest, LaunchSetsTheSoundIdRanges) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    usePack({{"UserInfo.json", "{\"build\": 1}"}});
    ASSERT_TRUE(launch());
    const PuxSoundInternal::SoundState& state = PuxSoundInternal::soundState();
    // Event ids start at 3000000 and run up to the int32 maximum; instance ids run from 20000000
    // to 29999999; neither range has handed out an id yet.
    EXPECT_EQ((std::vector<int32_t>{state.eventIds.first, state.eventIds.last, state.eventIds.next}),
              (std::vector<int32_t>{3000000, 2147483647, 3000000}));
    EXPECT_EQ((std::vector<int32_t>{state.instanceIds.first, state.instanceIds.last, state.instanceIds.next}),
              (std::vector<int32_t>{20000000, 29999999, 20000000}));
}

TEST_F(GameLaunchTest, TheConsoleSwitchOpensTheConsoleWithTheEmbeddedFontAndTheGameHandler) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    // The console switch, with the developer switch off, is enough to make the console.
    GameEnvironmentVariable console("GLOAMRUN_CONSOLE", "1");
    usePack({{"UserInfo.json", "{\"build\": 1}"}});
    // The console's line height follows this font size.
    PuxPublicPreferences()->setInt("debugConsoleFontSize", 20);

    ASSERT_TRUE(launch());

    PuxDebugConsole* shared = PuxDebugConsole::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared->font, nullptr);
    EXPECT_EQ(shared->lineHeight, 20);
    EXPECT_TRUE(shared->echo);
    EXPECT_FALSE(shared->windowVisible);
    EXPECT_EQ(shared->commandHandler, &GameApp::consoleCommand);

    // The scripts' start gave the log's listener to the console: the harness listens again.
    captureLog();
    log.clear();
    // Trailing spaces still make "?" the help command, which logs the help lines at the info
    // level.
    shared->runCommand(PuxNew<PuxString>("?  "));
    EXPECT_EQ(logLines(PuxLogLevelInfo),
              (std::vector<std::string>{"Help:", "  h|history", "  clear", "  quit", "  ![0-9]", "  ?"}));
    log.clear();
    // A "?" inside other text is not the help command, so no help is logged.
    shared->runCommand(PuxNew<PuxString>("a?b"));
    EXPECT_FALSE(logged("Help:"));
}

TEST_F(GameLaunchTest, WithoutTheConsoleSwitchNoConsoleIsMade) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    GameEnvironmentVariable console("GLOAMRUN_CONSOLE", nullptr);
    usePack({{"UserInfo.json", "{\"build\": 1}"}});
    ASSERT_TRUE(launch());
    EXPECT_EQ(PuxDebugConsole::shared(), nullptr);
}

TEST_F(GameLaunchTest, TheEmbeddedFontIsBorrowedTrueTypeData) {
    PuxData* font = GameConsoleFontData();
    ASSERT_NE(font, nullptr);
    // The data's length matches the size the font module reports.
    EXPECT_EQ(font->length, GameConsoleFontSize());
    EXPECT_TRUE(font->borrowed);
    ASSERT_GE(font->length, 4u);
    // The first four bytes are compared with the expected font signature.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(font->bytes), 4), std::string("\0\1\0\0", 4));
    // A second call answers the same bytes, so the data is not copied for each call.
    EXPECT_EQ(GameConsoleFontData()->bytes, font->bytes);
}

TEST_F(GameLaunchTest, TheHaltAndFreezeOperationsMapOntoTheSceneStateBits) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    EXPECT_FALSE(app->isHalted());
    EXPECT_FALSE(app->isFrozen());
    // Halting before launch, with no scene yet, leaves the input state at 0.
    app->setHalted(true);
    EXPECT_EQ(app->inputState(), 0);
    usePack({{"UserInfo.json", "{\"build\": 1}"}});
    ASSERT_TRUE(launch());
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);

    // A step while halted sets both the break and the step-once bits on the scene.
    app->stepHalted();
    EXPECT_EQ(scene->stateFlags, SceneBreak | SceneStepOnce);
    EXPECT_TRUE(app->isHalted());
    EXPECT_FALSE(app->isFrozen());
    // Halting again clears the step-once bit and keeps break; un-halting clears both.
    app->setHalted(true);
    EXPECT_EQ(scene->stateFlags, SceneBreak);
    app->setHalted(false);
    EXPECT_EQ(scene->stateFlags, 0u);
    // The halted bit alone counts as frozen and not halted, and rendering and termination still
    // answer true.
    scene->stateFlags = SceneHalted;
    EXPECT_TRUE(app->isFrozen());
    EXPECT_FALSE(app->isHalted());
    EXPECT_TRUE(app->shouldRender());
    EXPECT_TRUE(app->shouldTerminate());
}

TEST_F(GameLaunchTest, TheInputStateIsZeroWhileTheScenesInputWaitsOutItsDelay) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    usePack({{"UserInfo.json", "{\"build\": 1}"}});
    ASSERT_TRUE(launch());
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);

    scene->inputState = 6;
    // While frames of delay are left, the app reports no input; at 0 the scene's input state
    // passes through.
    scene->inputDelayFrames = 2;
    EXPECT_EQ(app->inputState(), 0);
    scene->inputDelayFrames = 0;
    EXPECT_EQ(app->inputState(), 6);
}

TEST_F(GameLaunchTest, EmulateScreenStoresOnlyPresetsAndResizesFromTheRememberedSize) {
    GameEnvironmentVariable debug("GLOAMRUN_DEBUG", nullptr);
    Win32HeadlessSetMonitors({{{0, 0, 2560, 1440}, {0, 0, 2560, 1440}}});
    usePack({{"UserInfo.json", "{\"build\": 1}"}});
    ASSERT_TRUE(launch({"-w"}));
    struct Case {
        const char* name;
        const char* stored;
        PuxPoint size;
    };
    // A preset is stored and applied; a name that is no preset stores nothing and returns the
    // window to the size remembered at the first call.
    const Case cases[] = {
        {"1080", "1080", {1920, 1080}},
        // No preset: the size remembered at the first call, not the current one.
        {"bogus", nullptr, {1280, 720}},
        {"720", "720", {1280, 720}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        app->emulateScreen(PuxNew<PuxString>(entry.name));
        PuxString* stored = PuxPublicPreferences()->getString("emulateScreen", nullptr);
        EXPECT_EQ(stored != nullptr ? std::string(stored->cString()) : "(none)",
                  entry.stored != nullptr ? entry.stored : "(none)");
        // The resize runs at the start of a frame, so that queue is drained before the size is
        // read.
        app->drainTaskQueue(app->frameStartQueue);
        const PuxPoint size = app->windowSize();
        EXPECT_EQ(size.x, entry.size.x);
        EXPECT_EQ(size.y, entry.size.y);
    }
    // The remembered size stays the one from before the first call, even after the 1080 resize.
    EXPECT_EQ(rememberedWindowSize.x, 1280);
    EXPECT_EQ(rememberedWindowSize.y, 720);
}

// No application exists when the entry point names the save folder: the failure must not take the
// error path, which ends the process without one.
TEST(GameEntryTest, AnUnusableSaveFolderIsReportedAndStartUpGoesOn) {
    TemporaryFolder home;
    // "plain" is a file, so no folder can be made beneath it.
    home.write("plain", "not a folder");
    // The data home lies inside that file, which makes the save folder impossible to create.
    GameEnvironmentVariable dataHome("XDG_DATA_HOME", (home / "plain/data").c_str());
    // The block runs in a child process: exit code 0 means both the answer and the stored folder
    // are null, and the message must appear on its error output.
    EXPECT_EXIT(
        {
            PuxSetRunningApp(nullptr);
            PuxAutoreleasePoolSetUpThread();
            PuxString* folder =
                PuxSetSaveFolder(PuxNew<PuxString>("Brindlewick"), PuxNew<PuxString>("Gloamrun"));
            std::_Exit(folder == nullptr && PuxSaveFolder() == nullptr ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "Failed to retrieve the AppData folder\\.");
}

} // namespace
