// Sprite sheets: the four description layouts and the scale of quality variants, the descriptions
// that are refused, frame lookup by language and ".png" names, frame images and rectangles, and
// the sheet question that scripts ask.
#include "tests/engine/scene/PuxSpriteSheetTestSupport.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/scene/PuxSceneScriptServices.h"
#include "engine/scene/PuxSpriteSheet.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigMotor.h"
#include "sprig/vm/SprigSpriteSheetQuery.h"

#include <string>
#include <vector>

namespace {

// The helpers serve sheet.png beside a chosen description file and load the sheet named "sheet".
// They then read frames and rectangles, and search the logged errors.
class SpriteSheetTest : public SceneResourceTest {
protected:
    // The sheet "sheet" with sheet.png and the description file served as "sheet.json" (or under
    // the given resource name); the load's result.
    PuxObject* loadSheet(const std::string& description, const std::string& resource = "sheet.json") {
        loader.serve("sheet.png");
        // The description file is served under the resource name, so a test can serve any fixture
        // as sheet.json or under another name.
        loader.serveAs(resource, description);
        return PuxSpriteSheet::sheetNamed(text("sheet"), false);
    }
    PuxSpriteSheet* sheetFrom(const std::string& description, const std::string& resource = "sheet.json") {
        PuxObject* sheet = loadSheet(description, resource);
        EXPECT_FALSE(PuxIsError(sheet)) << PuxErrorMessage(sheet);
        // On an error the EXPECT above has already reported the message, and null is returned so
        // callers can stop with ASSERT_NE.
        return PuxIsError(sheet) ? nullptr : static_cast<PuxSpriteSheet*>(sheet);
    }
    static PuxSpriteSheetFrame* frameOf(PuxSpriteSheet* sheet, const char* name) {
        return static_cast<PuxSpriteSheetFrame*>(sheet->frames->objectForCStringKey(name));
    }
    // Rectangles hold an origin and a far corner, not a size, so a 26 by 35 frame at (10, 20) is
    // checked as 10, 20, 36, 55.
    static void expectRect(const PuxRect& rect, float x0, float y0, float x1, float y1) {
        EXPECT_FLOAT_EQ(rect.origin.x, x0);
        EXPECT_FLOAT_EQ(rect.origin.y, y0);
        EXPECT_FLOAT_EQ(rect.corner.x, x1);
        EXPECT_FLOAT_EQ(rect.corner.y, y1);
    }
    bool errorLogged(const std::string& message) const {
        // A message counts as logged if it appears anywhere inside any recorded error line.
        for (const std::string& line : app.errors)
            if (line.find(message) != std::string::npos) return true;
        return false;
    }
};

// In this layout the frame's size comes from its own rectangle: 36 − 10 = 26 and 55 − 20 = 35. The
// trim rectangle starts at the offset with y flipped, (2, 3), and spans that size, giving (28,
// 38).
TEST_F(SpriteSheetTest, EditorHashLayoutReadsTheFrameOwnSize) {
    PuxSpriteSheet* sheet = sheetFrom("sheet.json");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->type, uint32_t(PuxTypeSpriteSheet));
    EXPECT_STREQ(sheet->className(), "PuxSpriteSheet");
    EXPECT_STREQ(sheet->textureName->cString(), "sheet.png");
    EXPECT_FLOAT_EQ(sheet->scale, 1.0f);
    PuxSpriteSheetFrame* frame = frameOf(sheet, "hero_idle_1");
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->className(), "PuxSpriteSheetFrame");
    expectRect(frame->textureRect, 10, 20, 36, 55);
    EXPECT_FLOAT_EQ(frame->offsetX, 2);
    EXPECT_FLOAT_EQ(frame->offsetY, -3);
    // "sourceSize" (32 × 48) is not read in this layout.
    EXPECT_FLOAT_EQ(frame->sourceWidth, 26);
    EXPECT_FLOAT_EQ(frame->sourceHeight, 35);
    expectRect(frame->trimRect, 2, 3, 28, 38);

    // The cache keeps the sheet: a second ask finds the same object.
    EXPECT_EQ(PuxSpriteSheet::sheetNamed(text("sheet"), false), sheet);
}

TEST_F(SpriteSheetTest, FrameImagesAreCentredOnTheirAnchor) {
    // With integer anchors on, the half size 26 / 2 = 13, 35 / 2 = 17.5 is cut down to (13, 17).
    PuxImageDefaults.integerAnchors = true;
    PuxSpriteSheet* sheet = sheetFrom("sheet.json");
    ASSERT_NE(sheet, nullptr);
    PuxImage* image = sheet->imageNamed(text("hero_idle_1"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->frameName->cString(), "hero_idle_1");
    EXPECT_STREQ(image->textureName->cString(), "sheet.png");
    EXPECT_FLOAT_EQ(image->textureOrigin_.x, 10);
    EXPECT_FLOAT_EQ(image->textureOrigin_.y, 20);
    EXPECT_FLOAT_EQ(image->frameSize_.x, 26);
    EXPECT_FLOAT_EQ(image->frameSize_.y, 35);
    EXPECT_FLOAT_EQ(image->imageSize().x, 26);
    EXPECT_FLOAT_EQ(image->imageSize().y, 35);
    EXPECT_FLOAT_EQ(image->anchor.x, 13);
    EXPECT_FLOAT_EQ(image->anchor.y, 17);
    EXPECT_TRUE(image->isCentered());

    image->updateGeometry();
    // Each corner is the frame rectangle moved by minus the anchor plus the offset (2, −3). For x,
    // −13 + 2 = −11 and 13 + 2 = 15. For y, −17 − 3 = −20 and 35 − 17 − 3 = 15.
    const PuxPoint corners[4] = {{-11, -20}, {15, -20}, {-11, 15}, {15, 15}};
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_FLOAT_EQ(image->positions.points[corner].x, corners[corner].x) << corner;
        EXPECT_FLOAT_EQ(image->positions.points[corner].y, corners[corner].y) << corner;
    }

    // Without integer anchors the half size stays as it is.
    PuxImageDefaults.integerAnchors = false;
    // Asked again after the defaults change, the new image takes the unrounded half height.
    image = sheet->imageNamed(text("hero_idle_1"), false);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->anchor.y, 17.5f);
}

// Loaded from sheet-hd.json, the sheet gets scale 1.5, and every frame value is divided by it. For
// example, the texture rectangle's x of 10 becomes 10 / 1.5 ≈ 6.67.
TEST_F(SpriteSheetTest, HighQualityDescriptionIsScaledToSheetUnits) {
    PuxSpriteSheet* sheet = sheetFrom("sheet-hd.json", "sheet-hd.json");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FLOAT_EQ(sheet->scale, 1.5f);
    PuxSpriteSheetFrame* frame = frameOf(sheet, "hero_idle_1");
    ASSERT_NE(frame, nullptr);
    const float third = 1.0f / 1.5f;
    expectRect(frame->textureRect, 10 * third, 20 * third, 36 * third, 55 * third);
    EXPECT_FLOAT_EQ(frame->offsetX, 2 * third);
    EXPECT_FLOAT_EQ(frame->offsetY, -3 * third);
    EXPECT_FLOAT_EQ(frame->sourceWidth, 26 * third);
    EXPECT_FLOAT_EQ(frame->sourceHeight, 35 * third);
    expectRect(frame->trimRect, 2 * third, 3 * third, 28 * third, 38 * third);

    PuxPoint origin{};
    PuxPoint size{};
    // With a last argument of 1, frameRect multiplies back into description units (10, 20, 26 by
    // 35). With 0, it gives sheet units, so the width is 26 / 1.5.
    ASSERT_EQ(sheet->frameRect(text("hero_idle_1"), &origin, &size, 1), PuxStatusOk);
    EXPECT_FLOAT_EQ(origin.x, 10);
    EXPECT_FLOAT_EQ(origin.y, 20);
    EXPECT_FLOAT_EQ(size.x, 26);
    EXPECT_FLOAT_EQ(size.y, 35);
    ASSERT_EQ(sheet->frameRect(text("hero_idle_1"), &origin, &size, 0), PuxStatusOk);
    EXPECT_FLOAT_EQ(size.x, 26 * third);
}

TEST_F(SpriteSheetTest, TextAndDictionaryLayoutsPlaceATrimmedFrame) {
    struct LayoutCase {
        const char* file;
        float offsetX;
        float offsetY;
        PuxRect trim;
    };
    // All three layouts give the same 10 by 20 texture rectangle and a 12 by 24 source size.
    // sheet-layout3.json gives offset (2, 0) and an empty trim rectangle. The other two give
    // offset (1, 2) and a trim running from (1, 2) to 1 + 10, 2 + 20 = (11, 22).
    const std::vector<LayoutCase> cases = {
        {"sheet-layout2.json", 1, 2, PuxRect{{1, 2}, {11, 22}}},
        {"sheet-layout3.json", 2, 0, PuxRect{}},
        {"sheet-layout4.json", 1, 2, PuxRect{{1, 2}, {11, 22}}},
    };
    for (const LayoutCase& layout : cases) {
        SCOPED_TRACE(layout.file);
        // Each layout loads under the same name "sheet", so the cache is emptied first; otherwise
        // the sheet loaded for the previous case would come back.
        cache->removeAll();
        PuxSpriteSheet* sheet = sheetFrom(layout.file);
        ASSERT_NE(sheet, nullptr);
        PuxSpriteSheetFrame* frame = frameOf(sheet, "hero_idle_1");
        ASSERT_NE(frame, nullptr);
        expectRect(frame->textureRect, 0, 0, 10, 20);
        EXPECT_FLOAT_EQ(frame->offsetX, layout.offsetX);
        EXPECT_FLOAT_EQ(frame->offsetY, layout.offsetY);
        EXPECT_FLOAT_EQ(frame->sourceWidth, 12);
        EXPECT_FLOAT_EQ(frame->sourceHeight, 24);
        expectRect(frame->trimRect, layout.trim.origin.x, layout.trim.origin.y, layout.trim.corner.x,
                   layout.trim.corner.y);
    }
}

TEST_F(SpriteSheetTest, DescriptionsThatCannotBeReadAreRefused) {
    struct RefusalCase {
        const char* file; // served as sheet.json; null for none
        const char* text; // served as sheet.json instead of a file
        const char* message;
    };
    const std::vector<RefusalCase> cases = {
        {"sheet-other-app.json", nullptr, "SpriteSheet sheet.json format 0 is not valid."},
        {"sheet-frames-array.json", nullptr, "SpriteSheet sheet.json is not valid."},
        // "metadata" wins over "meta" when both are dictionaries.
        {"sheet-metadata.json", nullptr, "SpriteSheet sheet.json format 9 is not valid."},
        {nullptr, "{\"frames\": {\"a\": {}}}", "SpriteSheet sheet.json is not valid."},
        {nullptr, "{\"frames\": {\"a\": {}}, \"meta\": 5}", "SpriteSheet sheet.json is not valid."},
        {nullptr, "[1, 2]", "SpriteSheet sheet.json is not valid."},
        {nullptr, "{\"frames\": {\"a\": 7}, \"meta\": {\"format\": 2}}",
         "SpriteSheet sheet.json is not valid."},
        {nullptr, "{\"frames\": {\"a\": {}}, \"meta\": {\"version\": \"1.01\"}}",
         "SpriteSheet sheet.json format 0 is not valid."},
        {nullptr, nullptr, "File sheet.json not found."},
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.message);
        // The loader is reset so that each case sees only sheet.png and its own description. Text
        // entries are read before files, so leftover text would mask the file being served.
        cache->removeAll();
        loader.served.clear();
        loader.texts.clear();
        loader.serve("sheet.png");
        if (refusal.file != nullptr) loader.serveAs("sheet.json", refusal.file);
        if (refusal.text != nullptr) loader.serveText("sheet.json", refusal.text);
        PuxObject* result = PuxSpriteSheet::sheetNamed(text("sheet"), false);
        ASSERT_TRUE(PuxIsError(result));
        EXPECT_STREQ(PuxErrorMessage(result), refusal.message);
        // After a failed load, the sheet question answers false for a frame that the valid fixture
        // contains.
        EXPECT_FALSE(PuxSpriteSheetHasImage(text("sheet"), text("hero_idle_1")));
    }

    // Without frame entries the layout is never asked for.
    cache->removeAll();
    // A format value that would be refused elsewhere passes here, because the frames dictionary is
    // empty.
    loader.serveText("sheet.json", "{\"frames\": {}, \"meta\": {\"format\": 42}}");
    PuxObject* empty = PuxSpriteSheet::sheetNamed(text("sheet"), false);
    ASSERT_FALSE(PuxIsError(empty)) << PuxErrorMessage(empty);
    EXPECT_EQ(static_cast<PuxSpriteSheet*>(empty)->frames->count(), 0);

    // A missing texture is the texture loader's error, before any description is read.
    cache->removeAll();
    // The text description from the previous step stays in the loader. Only sheet.png disappears,
    // because the served files are cleared.
    loader.served.clear();
    loader.serve("sheet.json");
    EXPECT_TRUE(PuxIsError(PuxSpriteSheet::sheetNamed(text("sheet"), false)));
}

TEST_F(SpriteSheetTest, FrameNamesFollowTheLanguageAndTheirPngForm) {
    PuxSpriteSheet* sheet = sheetFrom("sheet-names.json");
    ASSERT_NE(sheet, nullptr);
    struct NameCase {
        const char* language;
        const char* asked;
        const char* shown; // the frame whose texture origin the image gets
        float originX;
    };
    const std::vector<NameCase> cases = {
        {"fr", "x_en", "x_fr", 4},
        {"en", "x_en", "x_en", 0},
        // A language without its own frame falls back on the English one.
        {"de", "x_en", "x_en", 0},
        {"en", "y", "y.png", 8},
        // Every "_en" is replaced, not only the last.
        {"fr", "a_en_b_en", "a_fr_b_fr", 16},
    };
    for (const NameCase& name : cases) {
        SCOPED_TRACE(std::string(name.language) + " " + name.asked);
        PuxSetCurrentLanguage(text(name.language));
        PuxImage* image = sheet->imageNamed(text(name.asked), false);
        ASSERT_NE(image, nullptr);
        EXPECT_FLOAT_EQ(image->textureOrigin_.x, name.originX) << name.shown;
        // The image keeps the name that was asked for, even when the texture origin comes from a
        // language frame or a ".png" frame.
        EXPECT_STREQ(image->frameName->cString(), name.asked);
    }
    // None of these lookups, including the fallbacks, logs an error.
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(SpriteSheetTest, MissingFramesAreReportedAndGiveNothing) {
    PuxSpriteSheet* sheet = sheetFrom("sheet.json");
    ASSERT_NE(sheet, nullptr);
    const std::string line = "Image nope does not exist in SpriteSheet sheet.png.";

    // With the quiet flag set, a missing frame gives null without logging. Unset, it logs the line
    // naming the frame and the texture.
    EXPECT_EQ(sheet->imageNamed(text("nope"), true), nullptr);
    EXPECT_FALSE(errorLogged(line));
    EXPECT_EQ(sheet->imageNamed(text("nope"), false), nullptr);
    EXPECT_TRUE(errorLogged(line));

    app.errors.clear();
    PuxPoint origin{};
    PuxPoint size{};
    // frameRect logs the same line and returns PuxStatusError for a missing frame.
    EXPECT_EQ(sheet->frameRect(text("nope"), &origin, &size, 0), PuxStatusError);
    EXPECT_TRUE(errorLogged(line));

    // Without somewhere to write, nothing is looked up and nothing is said.
    app.errors.clear();
    EXPECT_EQ(sheet->frameRect(text("hero_idle_1"), nullptr, &size, 0), PuxStatusError);
    EXPECT_EQ(sheet->frameRect(text("hero_idle_1"), &origin, nullptr, 0), PuxStatusError);
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(SpriteSheetTest, HasImageAsksTheCachedSheetQuietly) {
    loader.serve("sheet.png");
    loader.serve("sheet.json");
    // The sheet is loaded on demand from the served files. A missing frame, a null frame name, an
    // unserved sheet name or a null sheet name all answer false.
    EXPECT_TRUE(PuxSpriteSheetHasImage(text("sheet"), text("hero_idle_1")));
    EXPECT_FALSE(PuxSpriteSheetHasImage(text("sheet"), text("nope")));
    EXPECT_FALSE(PuxSpriteSheetHasImage(text("sheet"), nullptr));
    EXPECT_FALSE(PuxSpriteSheetHasImage(text("elsewhere"), text("hero_idle_1")));
    EXPECT_FALSE(PuxSpriteSheetHasImage(nullptr, text("hero_idle_1")));
}

TEST_F(SpriteSheetTest, ScriptsAskTheSheetsThroughTheSceneServices) {
    loader.serve("sheet.png");
    loader.serve("sheet.json");
    // The VM starts before the scene services are installed, so that assetexists can reach the
    // sprite sheets.
    PuxSprigStartVM(nullptr);
    PuxSceneInstallScriptServices();
    struct ScriptCase {
        const char* source;
        int32_t expected;
    };
    for (const ScriptCase& script :
         std::vector<ScriptCase>{{"return assetexists(\"sheet:hero_idle_1\")", 1},
                                 {"return assetexists(\"sheet:nope\")", 0},
                                 {"return assetexists(\"elsewhere:hero_idle_1\")", 0}}) {
        Sprig::Value result{};
        PuxSprigExecString(&result, script.source, false, false, "test", 1);
        EXPECT_EQ(result.intValue(), script.expected) << script.source;
    }
    PuxSprigStopVM();
    // Once the VM stops, the sheet question and the motor maker are set back to null, so later
    // tests start without them.
    Sprig::setSpriteSheetHasImage(nullptr);
    Sprig::setMotorMaker(nullptr);
    EXPECT_TRUE(app.errors.empty());
}

TEST(SpriteSheetFrameStringTest, ReadsFourNumbersOrNothing) {
    struct FrameStringCase {
        const char* text;
        PuxRect rect;
    };
    // The string {{x,y},{w,h}} gives origin (x, y) and corner (x + w, y + h). For example,
    // {{1,2},{3,4}} gives (4, 6), and {{-1.5,2e1},{3,0.25}} gives (1.5, 20.25). Anything that is
    // not four numbers in that braced form gives the all-zero rectangle.
    const std::vector<FrameStringCase> cases = {
        {"{{1,2},{3,4}}", PuxRect{{1, 2}, {4, 6}}},
        {"{{-1.5,2e1},{3,0.25}}", PuxRect{{-1.5f, 20}, {1.5f, 20.25f}}},
        {"{{1,2}}", PuxRect{}},
        {"{{1,2},{3}}", PuxRect{}},
        {"", PuxRect{}},
        {"((1,2),(3,4))", PuxRect{}},
    };
    for (const FrameStringCase& frameString : cases) {
        SCOPED_TRACE(frameString.text);
        // This test has no fixture setting up an autorelease pool, so the string is made kept and
        // released by hand.
        PuxString* string = PuxNewKept<PuxString>(frameString.text);
        const PuxRect rect = PuxRectFromFrameString(string);
        EXPECT_FLOAT_EQ(rect.origin.x, frameString.rect.origin.x);
        EXPECT_FLOAT_EQ(rect.origin.y, frameString.rect.origin.y);
        EXPECT_FLOAT_EQ(rect.corner.x, frameString.rect.corner.x);
        EXPECT_FLOAT_EQ(rect.corner.y, frameString.rect.corner.y);
        PuxRelease(string);
    }
    // A null string also gives the all-zero rectangle.
    const PuxRect none = PuxRectFromFrameString(nullptr);
    EXPECT_FLOAT_EQ(none.corner.x, 0);
}

} // namespace
