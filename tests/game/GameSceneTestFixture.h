// The fixture of the game scene tests: a game scene booted in-process on loose script files of a
// temporary folder (the development boot), with in-memory preferences that record their saves,
// a 1280 by 720 design area, the engine log and the script errors recorded, and a native
// "record" through which the test scripts report what reached them.
#pragma once

#include "tests/support/RecordingApp.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/game/GameHarness.h"

#include "game/GameApp.h"
#include "game/GameNativesHook.h"
#include "game/GameScene.h"
#include "game/Settings.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "quib/Quib.h"
#include "runtime/KZRuntime.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The engine log's lines.
inline std::vector<std::string> gameSceneLog;

inline void gameSceneRegisterNatives() {
    PuxSprigHostVM()->registerNative("record", 1, 4, GameHarnessRecordNative);
}

// Tells the scene of script errors, as the game application does, and answers the sticks'
// positions the test sets.
class GameSceneTestApp : public RecordingApp {
public:
    void scriptErrorOccurred(const char* text) override {
        if (CurrentGameScene != nullptr) CurrentGameScene->playErrorSound(text);
    }
    PuxPoint stickPosition(int32_t stick) override {
        return stick == 1 || stick == 2 ? sticks[stick - 1] : PuxPoint{0, 0};
    }
    PuxPoint sticks[2] = {};
};

// An in-memory store that records each save with its name and flags.
class GameSceneRecordingPrefs : public PuxUserPrefs {
public:
    explicit GameSceneRecordingPrefs(const char* name) : name(name) {}
    bool save(int32_t flags) override {
        saves->push_back(std::string(name) + " " + std::to_string(flags));
        return PuxUserPrefs::save(flags);
    }
    const char* name;
    std::vector<std::string>* saves = nullptr;
};

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fonts and the save-data worker run on the object runtime.
        if (!KZRuntimeIsInitialized()) KZRuntimeInit(1);
        PuxAutoreleasePoolSetUpThread();
        ASSERT_FALSE(folder.path.empty());
        PuxAddSearchPathCString(folder.path.c_str());
        publicPrefs.saves = &saves;
        privatePrefs.saves = &saves;
        PuxSetPublicPreferences(&publicPrefs);
        PuxSetPrivatePreferences(&privatePrefs);
        publicPrefs.setBool("disableAudio", true);
        metrics.design = {1280, 720};
        metrics.window = {1280, 720};
        PuxSetScreenMetrics(&metrics);
        GameSettings.debugInputOnDelay = 2;
        GameSettings.garbageCollect = 1800;
        GameSetNativesRegistration(gameSceneRegisterNatives);
        GameHarnessRecorded().clear();
        gameSceneLog.clear();
        PuxLogSetListener([](int32_t, const char* text) { gameSceneLog.push_back(text); });
    }

    void TearDown() override {
        PuxBaseScene::setRunningScene(nullptr, nullptr);
        PuxSprigStopVM();
        PuxLogSetListener(nullptr);
        GameSetNativesRegistration(nullptr);
        GameSettings.debug = 0;
        GameSettings.runNoFocus = false;
        GameSettings.showWarnings = false;
        GamePackStatus = 0;
        DrawBlock = 0;
        PuxSprigScriptsLoaded = 0;
        PuxSetScreenMetrics(nullptr);
        PuxSetPublicPreferences(nullptr);
        PuxSetPrivatePreferences(nullptr);
        PuxResetSearchPaths();
        // The dialogues' once memories last as long as the process; the next test starts afresh.
        QuibResetChoiceMemory();
        PuxAutoreleasePoolDrainAll();
    }

    // Writes boot.sprig (and an empty defines.sprig) and starts a game scene on them.
    GameScene* boot(const std::string& source) {
        folder.write("defines.sprig", "");
        folder.write("boot.sprig", source);
        PuxBaseScene::setRunningScene(PuxNewKept<GameScene>(), nullptr);
        return CurrentGameScene;
    }

    // Frames of the application: the running scene's update of dt each.
    void frames(int32_t count, float dt = 1.0f / 60.0f) {
        for (int32_t i = 0; i < count; i++) {
            PuxAutoreleaseScope pool;
            PuxRunningScene->updateAndRunCommand(dt);
        }
    }

    // The text of a global of the root table ("absent" when it is not there).
    static std::string global(const char* name) { return GameHarness::global(name); }
    static Sprig::Value GameScriptKeyForTest(const char* name) {
        Sprig::Value key{};
        Sprig::makeStringValue(&key, name);
        return key;
    }

    // Recorded lines since the last call.
    static std::vector<std::string> takeRecorded() { return GameHarness::takeRecorded(); }
    static int32_t logCount(const std::string& text) {
        int32_t count = 0;
        for (const std::string& line : gameSceneLog)
            if (line.find(text) != std::string::npos) count++;
        return count;
    }

    TemporaryFolder folder;
    GameSceneTestApp app;
    PuxRecordingScreenMetrics metrics;
    std::vector<std::string> saves;
    GameSceneRecordingPrefs publicPrefs{"public"};
    GameSceneRecordingPrefs privatePrefs{"private"};
};
