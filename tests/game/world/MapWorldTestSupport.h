// What the game world tests share: the scene suites' recording device and fixture loader, a
// "gamesheet" whose frames are the map's debug markers (each a different size, so that tests can
// tell them apart), a running script machine, and a clean map registry after every test.
#pragma once

#include "tests/engine/scene/PuxSpriteSheetTestSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "game/world/Map.h"
#include "sprig/vm/PuxSprigHost.h"

#include <string>

// debug_marker_n is n pixels wide and 2 high, at (0, 2n) of the sheet.
inline std::string mapWorldGameSheetText() {
    std::string text = "{\"frames\":{";
    for (int marker = 1; marker <= 13; marker++) {
        const std::string frame =
            "{\"x\":0,\"y\":" + std::to_string(2 * marker) + ",\"w\":" + std::to_string(marker) + ",\"h\":2}";
        const std::string size = "{\"w\":" + std::to_string(marker) + ",\"h\":2}";
        text += (marker > 1 ? "," : "") + std::string("\"debug_marker_") + std::to_string(marker) +
                "\":{\"frame\":" + frame +
                ",\"spriteSourceSize\":{\"x\":0,\"y\":0,\"w\":" + std::to_string(marker) +
                ",\"h\":2},\"sourceSize\":" + size + "}";
    }
    // Format 5: frames with their trimmed and source sizes.
    return text + "},\"meta\":{\"format\":5}}";
}

class MapWorldTest : public SceneResourceTest {
protected:
    void SetUp() override {
        SceneResourceTest::SetUp();
        loader.serveAs("gamesheet.png", "sheet.png");
        loader.serveText("gamesheet.json", mapWorldGameSheetText());
        PuxSprigStartVM(nullptr);
    }
    void TearDown() override {
        Map::setCurrent(nullptr);
        Map::deleteAll();
        Map::setCameraSource(nullptr);
        PuxAutoreleasePoolDrainAll();
        PuxSprigStopVM();
        SceneResourceTest::TearDown();
    }

    static Sprig::Value mapWorldExec(const char* source) {
        Sprig::Value result{};
        PuxSprigExecString(&result, source, false, false, "test", 1);
        return result;
    }
    static Sprig::Value mapWorldKey(const char* text) {
        Sprig::Value key{};
        Sprig::makeStringValue(&key, text);
        return key;
    }
    void mapWorldClearLog() {
        for (auto* lines : {&app.errors, &app.warnings, &app.fatals, &app.fatalHooks})
            lines->clear();
    }
    bool mapWorldLogged(const std::string& piece) const {
        for (const auto* lines : {&app.errors, &app.warnings, &app.fatals, &app.fatalHooks})
            for (const std::string& line : *lines)
                if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};
