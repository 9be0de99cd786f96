// What the map native tests share: the game launched through the harness on loose files with the
// world installed, the world fixture's map, tile sheet and art beside the scripts, a "gamesheet"
// with one frame for splats, and the test's script body run as a function once the game is up.
#pragma once

#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/Map.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigVM.h"

#include <memory>
#include <string>

class MapNativeTest : public GameHarnessTest {
protected:
    void SetUp() override {
        GameHarnessTest::SetUp();
        GameInstallWorld();
    }
    void TearDown() override {
        // The maps go while the script machine that holds their tables still runs.
        Map::setCurrent(nullptr);
        Map::deleteAll();
        Entity::clearRegistry();
        Map::setCameraSource(nullptr);
        GameSetWorldHooks(GameWorldHooks{});
        GameHarnessTest::TearDown();
        console.reset();
    }

    // Launches the game on the body as the script function mapNativeBody, after the helpers,
    // then calls it; answers whether the launch worked. The debug console is on, so that script
    // errors are logged and the game goes on instead of ending.
    bool mapNativeBoot(const std::string& body, const std::string& helpers = "") {
        const std::string fixtures = std::string(GLOAMRUN_FIXTURES) + "/world/";
        const std::string sheet =
            "{\"frames\":{\"flower\":{\"frame\":{\"x\":0,\"y\":0,\"w\":16,\"h\":16},"
            "\"spriteSourceSize\":{\"x\":0,\"y\":0,\"w\":16,\"h\":16},\"sourceSize\":{\"w\":16,\"h\":16}}},"
            "\"meta\":{\"format\":5}}";
        useLooseFiles({{"scripts/defines.sprig", ""},
                       {"scripts/boot.sprig",
                        helpers + "function mapNativeBody() {\n" + body + "\n}\nfunction _main(args) {}\n"},
                       {"data/classes.json", GameHarnessReadFile(fixtures + "classes.json")},
                       {"data/objects.json", GameHarnessReadFile(fixtures + "objects.json")},
                       {"data/classes.tsj", GameHarnessReadFile(fixtures + "sheets/classes.tsj")},
                       {"data/tiles.png", GameHarnessReadFile(fixtures + "art/tiles.png")},
                       {"data/gamesheet.json", sheet},
                       {"data/gamesheet.png", GameHarnessReadFile(fixtures + "art/tiles.png")}});
        console = std::make_unique<GameEnvironmentVariable>("GLOAMRUN_CONSOLE", "1");
        if (!launch()) return false;
        // The console took the log's listener when the scripts started.
        captureLog();
        mapNativeCall("mapNativeBody");
        return true;
    }

    static Sprig::Value mapNativeKey(const char* name) {
        Sprig::Value key{};
        Sprig::makeStringValue(&key, name);
        return key;
    }
    static void mapNativeCall(const char* name) { PuxSprigCallGlobal(nullptr, mapNativeKey(name)); }
    static void mapNativeExec(const char* source) {
        Sprig::Value result{};
        PuxSprigExecString(&result, source, false, false, "test", 1);
    }

    // The script errors and warnings heard, for a failure message.
    std::string mapNativeLogText() const {
        std::string text;
        for (const std::string& line : logLines())
            text += line + "\n";
        return text;
    }

    std::unique_ptr<GameEnvironmentVariable> console;
};
