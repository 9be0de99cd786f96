// Sheet images by name: the sheet-plus-name and "sheet:image" forms, numbered sibling sheets,
// loose textures, hot-loaded files that win over sheet frames, and the error of each path.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/scene/PuxImage.h"
#include "game/GameSheetImage.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The fixture loader that also names some files hot-loaded.
class GameSheetHotLoader : public SceneFixtureLoader {
public:
    bool isHotloadFile(PuxString* name) override {
        return name != nullptr && hot.count(name->cString()) != 0;
    }
    std::set<std::string> hot;
};

class GameSheetImageTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        // "tiles" itself does not exist; its sibling "tiles2" holds a 6 × 4 frame "leaf".
        loader.serveAs("tiles2.png", "sheet.png");
        loader.serveText("tiles2.json", "{\"frames\":{\"leaf\":{\"frame\":{\"x\":8,\"y\":8,\"w\":6,\"h\":4},"
                                        "\"spriteSourceSize\":{\"x\":0,\"y\":0,\"w\":6,\"h\":4},"
                                        "\"sourceSize\":{\"w\":6,\"h\":4}}},\"meta\":{\"format\":5}}");
        loader.serve("spark.png");
    }
    PuxString* nameOrNull(const char* value) { return value != nullptr ? text(value) : nullptr; }
};

TEST_F(GameSheetImageTest, FindsFramesLooseTexturesOrSaysWhyNot) {
    struct SheetImageCase {
        const char* sheet;
        const char* name;
        bool quiet;
        float width;       // of the image; 0 for none
        const char* error; // the error's text, or null when the result is no error
    };
    const std::vector<SheetImageCase> cases = {
        {"gamesheet", "debug_marker_3", false, 3, nullptr},
        {nullptr, "gamesheet:debug_marker_4", false, 4, nullptr},
        {"gamesheet", "nope", true, 0, nullptr},
        {"tiles", "leaf", false, 6, nullptr},
        {nullptr, "tiles:leaf", false, 6, nullptr},
        {"nosheet", "leaf", false, 0, "Can't load image nosheet:leaf"},
        {nullptr, "tiles:nope", true, 0, "Can't load image tiles:nope"},
        {nullptr, "spark.png", false, 16, nullptr},
        {nullptr, "missing.png", false, 0, "Can't load image missing.png"},
        {"gamesheet", nullptr, false, 0, "Image name is null"},
    };
    for (const SheetImageCase& c : cases) {
        const std::string label = std::string(c.sheet ? c.sheet : "-") + " " + (c.name ? c.name : "-");
        PuxObject* result = GameLoadSheetImage(nameOrNull(c.sheet), nameOrNull(c.name), c.quiet);
        if (c.error != nullptr) {
            ASSERT_TRUE(PuxIsError(result)) << label;
            EXPECT_EQ(std::string(PuxErrorMessage(result)), c.error) << label;
            continue;
        }
        if (c.width == 0) {
            EXPECT_EQ(result, nullptr) << label;
            continue;
        }
        ASSERT_NE(result, nullptr) << label;
        ASSERT_EQ(result->typeId(), uint32_t(PuxTypeImage)) << label << ": " << PuxErrorMessage(result);
        EXPECT_FLOAT_EQ(static_cast<PuxImage*>(result)->frameSize(false).x, c.width) << label;
    }

    // Quietly, a loose texture that fails hands back the texture's own error.
    PuxObject* quiet = GameLoadSheetImage(nullptr, text("missing.png"), true);
    ASSERT_TRUE(PuxIsError(quiet));
    EXPECT_NE(std::string(PuxErrorMessage(quiet)), "Can't load image missing.png");
}

TEST_F(GameSheetImageTest, HotLoadedFilesWinOverSheetFrames) {
    GameSheetHotLoader hotLoader;
    hotLoader.served = loader.served;
    hotLoader.texts = loader.texts;
    hotLoader.hot = {"spark.png"};
    PuxSetResourceLoader(&hotLoader);
    // The sheet has no frame "spark.png": only the hot-loaded loose file can answer.
    for (PuxString* sheet : {text("gamesheet"), static_cast<PuxString*>(nullptr)}) {
        PuxString* name = sheet != nullptr ? text("spark.png") : text("gamesheet:spark.png");
        PuxObject* result = GameLoadSheetImage(sheet, name, true);
        ASSERT_NE(result, nullptr) << name->cString();
        ASSERT_EQ(result->typeId(), uint32_t(PuxTypeImage)) << PuxErrorMessage(result);
        EXPECT_FLOAT_EQ(static_cast<PuxImage*>(result)->frameSize(false).x, 16.0f);
    }
    PuxSetResourceLoader(&loader);
}

} // namespace
