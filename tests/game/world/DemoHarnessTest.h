// What the demo suites share: the game harness with the game's world installed as the program's
// start installs it and the shaders its sprites draw with, and the name of the demo's pack.
#pragma once

#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/Map.h"

#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <string>

// The demo's pack without its extension, as the harness names packs.
inline std::string demoHarnessPackBase() {
    const std::string pack = GLOAMRUN_DEMO_PACK;
    return pack.substr(0, pack.rfind('.'));
}

class DemoHarnessTest : public GameHarnessTest {
protected:
    void setUp() override {
        GameHarness::setUp();
        // Sheets and textures cached by earlier tests came from other files.
        PuxSharedCache()->removeAll();
        PuxSharedShaderLibrary = &shaders;
        GameInstallWorld();
    }
    void tearDown() override {
        // The world goes while the script machine that its tables live in still runs.
        GameTearDownWorld();
        GameSetWorldHooks(GameWorldHooks{});
        Map::setCameraSource(nullptr);
        GameHarness::tearDown();
        PuxSharedShaderLibrary = nullptr;
    }

    PuxShaderLibrary shaders;
};
