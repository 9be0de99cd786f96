// The image and button natives driven by scripts on a booted game scene: the forms of
// createImage (sheet frames, numbered sibling sheets, loose textures, animations, empty nodes),
// the rectangles and vector shapes, text images, buttons, the setters and their usage errors.
#include "tests/game/GameSceneTestFixture.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "game/ButtonData.h"
#include "game/GameImage.h"
#include "game/bindings/GameNativeFamilies.h"
#include "game/bindings/GameRegisterNatives.h"

#include "engine/foundation/PuxError.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxBitmapFont.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxRenderNode.h"
#include "engine/scene/PuxTextSprite.h"
#include "engine/scene/PuxVectorShape.h"
#include "platform/graphics/QYPath.h"
#include "platform/graphics/QYShape.h"
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"

#include <fstream>
#include <sstream>

namespace {

// Registers the harness native under the name record, which is how every snippet below sends
// values back to takeRecorded.
void imageNativeRecordFamily(Sprig::SprigVM* vm) {
    vm->registerNative("record", 1, 4, GameHarnessRecordNative);
}

// Handed to GameSetNativeFamilies in SetUp before the boot, so the booted VM gets the image family
// and record in this order.
constexpr GameNativeFamily imageNativeFamilies[] = {{"image", GameRegisterImageNatives},
                                                    {"record", imageNativeRecordFamily}};

// Reads a fixture file whole and in binary from the scene subfolder of the fixtures directory; if
// the file cannot be opened, nothing is streamed and the result is an empty string rather than an
// error.
std::string imageNativeFixture(const char* name) {
    std::ifstream file(std::string(GLOAMRUN_FIXTURES) + "/scene/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace

// A game scene with the image family and "record", a recording graphics device, a shared cache
// for sheets and textures and an event manager for the motors. The sheet "ui" does not exist;
// its numbered sibling "ui3" holds the frame "hero_idle_1" (26 × 35).
class ImageNativeTest : public GameSceneTest {
protected:
    // Order matters: the device and platform layer exist before the cache and event manager, and
    // the sheet, its json and the loose texture are written into the folder before boot so the
    // natives can load them from there.
    void SetUp() override {
        GameSceneTest::SetUp();
        PuxInitPlatformLayer();
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        PuxGraphicsInstallDevice(device, 0);
        cache = new PuxCache();
        PuxSetSharedCache(cache);
        PuxEventManager::createShared();
        folder.write("ui3.png", imageNativeFixture("sheet.png"));
        folder.write("ui3.json", imageNativeFixture("sheet.json"));
        folder.write("spark.png", imageNativeFixture("spark.png"));
        GameSetNativeFamilies(imageNativeFamilies);
        GameSetNativesRegistration(GameRegisterNatives);
        // An empty _main boots the scene; each test then drives the natives through run() against
        // this one scene and VM.
        scene = boot("function _main(args) {}\n");
        ASSERT_NE(scene, nullptr);
    }
    // The scene is torn down first, while the shared event manager, cache and device it was built
    // on still exist; the shared objects are then removed, the device released and any remaining
    // autoreleased objects drained.
    void TearDown() override {
        GameSceneTest::TearDown();
        GameSetNativeFamilies({});
        PuxEventManager::releaseShared();
        PuxSetSharedCache(nullptr);
        delete cache;
        PuxGraphicsInstallDevice(nullptr, 0);
        KZRelease(device);
        PuxAutoreleasePoolDrainAll();
    }

    // Runs script statements and answers what they recorded.
    std::vector<std::string> run(const std::string& source) {
        // Each snippet runs in its own autorelease scope, so objects it autoreleases are freed
        // when run() returns.
        PuxAutoreleaseScope pool;
        Sprig::Value out{};
        // The value left in out is ignored; only what record captured counts, and a script error
        // ends the snippet at that statement, which is why tests append record("after") and expect
        // an empty result.
        PuxSprigExecString(&out, source.c_str(), false, false, "imagetest", 1);
        return takeRecorded();
    }
    // Runs statements that record one image id and answers its image (null for none).
    GameImage* image(const std::string& source) {
        // Any recorded count other than one gives null; a recorded "null" parses through atoi as 0
        // and is looked up as id 0.
        const std::vector<std::string> recorded = run(source);
        if (recorded.size() != 1) return nullptr;
        return scene->findImage(std::atoi(recorded[0].c_str()));
    }

    GameScene* scene = nullptr;
    QYGraphicsDevice* device = nullptr;
    PuxCache* cache = nullptr;
};

// Each case calls createImage inside record and checks the kind, position and image width of what
// was made, or that nothing was made.
TEST_F(ImageNativeTest, CreateImageReadsItsArgumentsByCountAndType) {
    struct ImageNativeCase {
        const char* call;
        int32_t kind; // -1: no image
        float x, y;   // position
        float width;  // of the node's image; 0 for none
    };
    // The sheet "ui" is missing, so "ui:hero_idle_1" and ("ui", "hero_idle_1") still find the
    // frame through "ui3" and get its width of 26; a number where a frame name goes, as in ("ui3",
    // 7, point(3, 4)), gives an empty node at (3, 4).
    const std::vector<ImageNativeCase> cases = {
        {"createImage()", GameImageEmpty, 0, 0, 0},
        {"createImage(\"ui:hero_idle_1\", point(5, 6))", GameImageSprite, 5, 6, 26},
        {"createImage(\"ui3\", \"hero_idle_1\")", GameImageSprite, 0, 0, 26},
        {"createImage(\"ui\", \"hero_idle_1\", point(1, 2))", GameImageSprite, 1, 2, 26},
        {"createImage(\"spark.png\")", GameImageSprite, 0, 0, 16},
        {"createImage(\"ui3\", 7, point(3, 4))", GameImageEmpty, 3, 4, 0},
        {"createImage(\"ui3\", \"nope\")", -1, 0, 0, 0},
        {"createImage(\"missing.png\")", -1, 0, 0, 0},
        {"createImage(\"nosheet:frame\")", -1, 0, 0, 0},
    };
    // The image table's count before the call is the baseline for the cases that must make
    // nothing.
    for (const ImageNativeCase& c : cases) {
        const int32_t before = scene->imageTable->count();
        const std::vector<std::string> recorded = run(std::string("record(") + c.call + ")");
        if (c.kind < 0) {
            // Nothing is made; a script error may also have ended the snippet before "record".
            EXPECT_EQ(scene->imageTable->count(), before) << c.call;
            // Either the script error stopped the snippet before record ran, or createImage
            // answered 0.
            EXPECT_TRUE(recorded.empty() || recorded == std::vector<std::string>{"0"}) << c.call;
            continue;
        }
        ASSERT_EQ(recorded.size(), 1u) << c.call;
        GameImage* made = scene->findImage(std::atoi(recorded[0].c_str()));
        ASSERT_NE(made, nullptr) << c.call;
        EXPECT_EQ(made->kind, c.kind) << c.call;
        EXPECT_FLOAT_EQ(made->position.x, c.x) << c.call;
        EXPECT_FLOAT_EQ(made->position.y, c.y) << c.call;
        // Empty nodes carry no image, so their width is not checked.
        if (c.width != 0) EXPECT_FLOAT_EQ(made->node->imageSize().x, c.width) << c.call;
    }
    // A frame missing from an existing sheet is a warning; a load failure a script error.
    EXPECT_EQ(logCount("Can't load image nope"), 1);
    EXPECT_EQ(logCount("Can't load image nosheet:frame"), 1);
    EXPECT_GE(logCount("missing.png"), 1);
    EXPECT_EQ(logCount("createImage(sheet,image|\"sheet:image\"[,point])"), 0);
    // The frame's size is 26 × 35 as the fixture holds it; id 0 names no image and gives (0, 0).
    EXPECT_EQ(run("record(imageSize(createImage(\"ui3\", \"hero_idle_1\")), imageSize(0))"),
              std::vector<std::string>{"(26, 35) (0, 0)"});
    // Four arguments match no form, so only this call writes the usage text that no case above
    // wrote.
    run("createImage(1, 2, 3, 4)\n");
    EXPECT_EQ(logCount("createImage(sheet,image|\"sheet:image\"[,point])"), 1);
}

TEST_F(ImageNativeTest, FrameArraysMakeAnimationsAtTheirLeadingRate) {
    // The leading 12 is the rate; of the three entries after it the null is skipped, leaving two
    // frames, and the animation is stored under the name "temp".
    GameImage* animated = image("record(createImage(\"ui3\", [12, \"hero_idle_1\", null, \"hero_idle_1\"]))");
    ASSERT_NE(animated, nullptr);
    auto* sprite = dynamic_cast<PuxAnimatedSprite*>(animated->node);
    ASSERT_NE(sprite, nullptr);
    PuxAnimation* animation = sprite->animationNamed(PuxNew<PuxString>("temp"));
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->layers.count(), 1);
    EXPECT_FLOAT_EQ(animation->layers.objectAtIndex(0)->fps, 12.0f);
    EXPECT_EQ(animation->layers.objectAtIndex(0)->frameCount, 2);

    // An empty array gives null; a number after the first place fails the call.
    EXPECT_EQ(run("record(createImage(\"ui3\", []))"), std::vector<std::string>{"null"});
    const int32_t before = scene->imageTable->count();
    // The number 3 after the rate fails the call, so record("after") never runs and no image is
    // added.
    EXPECT_TRUE(run("createImage(\"ui3\", [12, 3, \"hero_idle_1\"])\nrecord(\"after\")").empty());
    EXPECT_EQ(logCount("Non-string in image frame names."), 1);
    EXPECT_EQ(scene->imageTable->count(), before);
}

TEST_F(ImageNativeTest, RectanglesAndShapesTakeTheirStyle) {
    // A table with only a radius: an opaque black rounded rectangle, black stroke of width 0.
    GameImage* rounded = image("record(createRectImage(point(10, 20), point(30, 40), {radius = 4}))");
    ASSERT_NE(rounded, nullptr);
    EXPECT_EQ(rounded->kind, GameImageShape);
    auto* shape = dynamic_cast<PuxVectorShape*>(rounded->node);
    ASSERT_NE(shape, nullptr);
    EXPECT_FLOAT_EQ(shape->shapeBounds.origin.x, 10);
    // The second point is a size, not a corner: the origin y of 20 plus the height 40 gives a
    // corner at 60.
    EXPECT_FLOAT_EQ(shape->shapeBounds.corner.y, 60);
    ASSERT_NE(shape->drawable->shapeInstance, nullptr);
    void* paths = shape->drawable->shapeInstance->shape->paths;
    ASSERT_EQ(KZListGetCount(paths), 1);
    auto* path = static_cast<QYPath*>(KZListGetObjectAtIndex(paths, 0));
    for (const Color4& colour : {path->fillColor, path->strokeColor}) {
        EXPECT_FLOAT_EQ(colour.r, 0);
        EXPECT_FLOAT_EQ(colour.a, 1);
    }
    EXPECT_FLOAT_EQ(path->strokeWidth, 0);

    // A colour without a radius: a filled rectangle of that colour.
    GameImage* plain = image("record(createRectImage(point(1, 2), point(3, 4), 0x80ff0000))");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind, GameImageRect);
    auto* rect = dynamic_cast<PuxRenderRect*>(plain->node);
    ASSERT_NE(rect, nullptr);
    // Here too the corner is origin plus size: 1 + 3 = 4.
    EXPECT_FLOAT_EQ(rect->rect.corner.x, 4);
    EXPECT_FLOAT_EQ(rect->color().r, 1);
    // The colour is read as alpha then red, green, blue: 0x80ff0000 gives red 0xff, so r is 1, and
    // alpha 0x80, so a is 128/255.
    EXPECT_NEAR(rect->color().a, 128.0f / 255.0f, 1e-6);

    // Lines, circles and pies are vector shapes of one path each.
    for (const char* call : {"createLineImage(point(0, 0), point(5, 5), 0xffffffff, 2)",
                             "createCircleImage(point(5, 5), 3, 0xffffffff, 1, 0xff00ff00)",
                             "createPieImage(10, 20, 0, 90, 0xffffffff, 1)"}) {
        GameImage* made = image(std::string("record(") + call + ")");
        ASSERT_NE(made, nullptr) << call;
        EXPECT_EQ(made->kind, GameImageShape) << call;
        auto* madeShape = dynamic_cast<PuxVectorShape*>(made->node);
        ASSERT_NE(madeShape, nullptr) << call;
        ASSERT_NE(madeShape->drawable->shapeInstance, nullptr) << call;
        auto* first =
            static_cast<QYPath*>(KZListGetObjectAtIndex(madeShape->drawable->shapeInstance->shape->paths, 0));
        // Each call strokes in 0xffffffff, so the green of the first path's stroke is 1.
        EXPECT_FLOAT_EQ(first->strokeColor.g, 1) << call;
    }
}

TEST_F(ImageNativeTest, TextImagesTakeFlagsAndShadows) {
    folder.write("test.fnt", imageNativeFixture("test.fnt"));
    folder.write("test.png", imageNativeFixture("test.png"));
    PuxObject* font = PuxBitmapFont::fontWithFile(PuxNew<PuxString>("test"));
    ASSERT_FALSE(PuxIsError(font)) << PuxErrorMessage(font);
    // The font object is wrapped as a native pointer and set as the global "font" so snippets can
    // pass it to createTextImage.
    Sprig::Value fontValue = Sprig::Value::makePointer(Sprig::newNativePtr(font));
    GameHarness::setGlobal("font", fontValue);

    GameImage* text = image("record(createTextImage(font, \"Hi\", 0x400000))");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->kind, GameImageText);
    auto* sprite = dynamic_cast<PuxTextSprite*>(text->node);
    ASSERT_NE(sprite, nullptr);
    // With flags 0x400000 the sprite starts with a shadow offset of (1, -1) before any drop-shadow
    // call.
    EXPECT_FLOAT_EQ(sprite->shadowOffset.x, 1.0f);
    EXPECT_FLOAT_EQ(sprite->shadowOffset.y, -1.0f);

    // The drop shadow's offset defaults to (1, 1).
    run("imageTextDropShadow(" + std::to_string(text->id) + ", 0xff0000)");
    EXPECT_FLOAT_EQ(sprite->shadowOffset.x, 1.0f);
    EXPECT_FLOAT_EQ(sprite->shadowOffset.y, 1.0f);
    EXPECT_FLOAT_EQ(sprite->shadowColor.r, 1.0f);

    // A text that is no string still makes a text image, without a sprite.
    GameImage* empty = image("record(createTextImage(font, 5, 0))");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->kind, GameImageText);
    EXPECT_EQ(dynamic_cast<PuxTextSprite*>(empty->node), nullptr);

    // A first argument that is no font is a usage error and ends the snippet.
    EXPECT_TRUE(run("createTextImage(7, \"Hi\", 0)\nrecord(\"after\")").empty());
    EXPECT_EQ(logCount("createTextImage(font,text,flags)"), 1);
}

TEST_F(ImageNativeTest, ButtonsAreMadeOverImagesAndAdjusted) {
    // buttonAdjust with one point sets the hit offset to minus that point and the hit size to the
    // point: (10, 5) gives offset (-10, -5) and size (10, 5); findButtonAt answers the button's id
    // string "ok" inside it and null far outside.
    const std::vector<std::string> made =
        run("local i = createRectImage(point(0, 0), point(40, 20), 0xffffffff)\n"
            "local b = createButton(\"ok\", i, 0, function(v, e, p, f) {})\n"
            "buttonAdjust(b, point(10, 5))\n"
            "record(b, findButtonAt(point(5, 5)), findButtonAt(point(100, 100)))");
    ASSERT_EQ(made.size(), 1u);
    std::istringstream words(made[0]);
    int32_t id = 0;
    std::string found, missing;
    words >> id >> found >> missing;
    ButtonData* button = scene->findButton(id);
    ASSERT_NE(button, nullptr);
    EXPECT_FLOAT_EQ(button->hitOffset.x, -10);
    EXPECT_FLOAT_EQ(button->hitOffset.y, -5);
    EXPECT_FLOAT_EQ(button->hitSize.x, 10);
    EXPECT_FLOAT_EQ(button->hitSize.y, 5);
    EXPECT_EQ(found, "ok");
    EXPECT_EQ(missing, "null");

    // With two points the offset is minus the first and the size the second: (1, 2), (3, 4) gives
    // offset x -1 and size y 4; button 5 does not exist and is logged by id.
    run("buttonAdjust(" + std::to_string(id) + ", point(1, 2), point(3, 4))\nbuttonAdjust(5, point(1, 1))");
    EXPECT_FLOAT_EQ(button->hitOffset.x, -1);
    EXPECT_FLOAT_EQ(button->hitSize.y, 4);
    EXPECT_EQ(logCount("Unknown button in buttonAdjust(5)"), 1);

    // A button needs an image.
    EXPECT_TRUE(run("createButton(1, 12345, 0, null)\nrecord(\"after\")").empty());
    EXPECT_EQ(logCount("createButton(id, image, parent, code)"), 1);
}

TEST_F(ImageNativeTest, SettersChangeTheImageTheyName) {
    // An empty image to change; target is looked up again by id and checked after each setter.
    const int32_t id = image("record(createImage())")->id;
    GameImage* target = scene->findImage(id);
    const std::string i = std::to_string(id);
    struct ImageNativeScaleCase {
        const char* scale;
        float x, y;
    };
    // Cases run in order on one image: a point sets both axes, null sets both to 0, a string and a
    // table set both to 1, and a number sets both to that number.
    for (const ImageNativeScaleCase& c : std::vector<ImageNativeScaleCase>{
             {"point(2, 3)", 2, 3}, {"null", 0, 0}, {"\"big\"", 1, 1}, {"0.5", 0.5f, 0.5f}, {"{}", 1, 1}}) {
        run("imageScale(" + i + ", " + c.scale + ")");
        EXPECT_FLOAT_EQ(target->scaleX, c.x) << c.scale;
        EXPECT_FLOAT_EQ(target->scaleY, c.y) << c.scale;
    }
    // imageAt with a point moves the image, with only the id reads its position back; unknown id
    // 99 reads null.
    EXPECT_EQ(run("imageAt(" + i + ", point(7, 8))\nrecord(imageAt(" + i + "), imageAt(99))"),
              std::vector<std::string>{"(7, 8) null"});
    // The third argument sets the frozen count alongside the hidden count; imageShow below brings
    // both back to 0.
    run("imageHide(" + i + ", 3, 2)");
    EXPECT_EQ(target->hiddenCount, 3);
    EXPECT_EQ(target->frozenCount, 2);
    EXPECT_EQ(run("imageShow(" + i + ")\nrecord(isImageHidden(" + i + "), isImageValid(" + i +
                  "), isImageValid(0))"),
              std::vector<std::string>{"0 1 0"});
    EXPECT_EQ(target->frozenCount, 0);
    run("imageName(" + i + ", \"panel\")");
    ASSERT_NE(target->debugName, nullptr);
    EXPECT_STREQ(target->debugName, "panel");
    run("imageName(" + i + ", null)");
    EXPECT_EQ(target->debugName, nullptr);
    EXPECT_EQ(run("imageSort(" + i + ", 5)\nrecord(imageSort(" + i + "))"), std::vector<std::string>{"5"});
    // imageTouchable with 0 sets touchOff to 1, and imageLockColor with 2 is stored as the flag 1.
    run("imageTouchable(" + i + ", 0)\nimageClampToScreen(" + i + ", 1)\nimageLockColor(" + i + ", 2)");
    EXPECT_EQ(target->touchOff, 1);
    EXPECT_EQ(target->clampToScreen, 1);
    EXPECT_EQ(target->colorLocked, 1);

    // An entity-like table as the id reports and names no image.
    run("imageHide({_id = 3})");
    EXPECT_EQ(logCount("image id is a table. Possible using an actor or object?"), 1);
    EXPECT_EQ(target->hiddenCount, 0);
}

TEST_F(ImageNativeTest, PushPopCountersAndUsageErrors) {
    // The two new images join the one from the test's start in the scene's list.
    run("record(createImage(), createImage())");
    // Two pushes and one pop leave every image in the list with a hidden count of 1.
    run("imagePushPopHidden(1)\nimagePushPopHidden(1)\nimagePushPopHidden(0)");
    for (GameImage* each : *scene->imageList)
        EXPECT_EQ(each->hiddenCount, 1);

    struct ImageNativeUsageCase {
        const char* call;
        const char* usage;
    };
    // Each call must fail as a script error, so record("after") never runs, and log its usage text
    // exactly once more than before.
    const std::vector<ImageNativeUsageCase> cases = {
        {"imageSort(0)", "imageSort(image)|imageSort(image,sort)"},
        {"imageSort(0, 3)", "imageSort(image)|imageSort(image,sort)"},
        {"imageScale(1, 2, 3)", "imageScale(image, scale)|imageScale(image, point)"},
        {"imageAt(1, 2, 3)", "imageAt(image, pos)|imageAt(image)"},
        {"imageAt(1, 7)", "Bad point value"},
    };
    for (const ImageNativeUsageCase& c : cases) {
        const int32_t before = logCount(c.usage);
        EXPECT_TRUE(run(std::string(c.call) + "\nrecord(\"after\")").empty()) << c.call;
        EXPECT_EQ(logCount(c.usage), before + 1) << c.call;
    }
    // A one-argument call with an unknown nonzero id logs that the image cannot be found.
    run("imageSort(424242)");
    EXPECT_EQ(logCount("imageSort(): Can't find image 424242"), 1);
}

TEST_F(ImageNativeTest, TreesMotorsAndScissorsForwardToTheScene) {
    // The three ids come back on one recorded line and are split with a string stream.
    const std::vector<std::string> ids = run("record(createImage(), createImage(), createImage())");
    ASSERT_EQ(ids.size(), 1u);
    std::istringstream words(ids[0]);
    int32_t a = 0, b = 0, c = 0;
    words >> a >> b >> c;
    const std::string ia = std::to_string(a), ib = std::to_string(b), ic = std::to_string(c);
    run("imageParentChild(" + ia + ", " + ib +
        ")\n"
        "imageMoveFromTo(" +
        ia +
        ", 1, 0.5, point(0, 0), {x = 10, y = 20})\n"
        "imageScaleFromTo(" +
        ia +
        ", 1, 0.5, 1, 2)\n"
        "imageAlphaFromTo(" +
        ic +
        ", 1, 0.2, 1, 0, 1)\n"
        "imageScissor(" +
        ia +
        ", 1, 2, 3.7, 4)\n"
        "imageRotate(" +
        ia + ", 45)");
    EXPECT_EQ(scene->findImage(b)->parentId, a);
    GameImage* first = scene->findImage(a);
    EXPECT_EQ(first->scissor, 1);
    // The scissor rectangle keeps whole numbers: 3.7 is stored as 3.
    EXPECT_FLOAT_EQ(first->scissorRect[2], 3);
    EXPECT_FLOAT_EQ(first->rotation, 45);
    // Twenty updates of 0.05 seconds advance the motors by one second in all; each step drains its
    // own autorelease scope.
    for (int32_t step = 0; step < 20; step++) {
        PuxAutoreleaseScope pool;
        PuxSharedEventManager()->update(0.05f);
    }
    // The move motor ends at its target table's x = 10, y = 20, and the scale motor at 2.
    EXPECT_FLOAT_EQ(first->position.x, 10);
    EXPECT_FLOAT_EQ(first->position.y, 20);
    EXPECT_FLOAT_EQ(first->scaleX, 2);
    // The alpha motor's flag deleted its image at the end.
    EXPECT_EQ(scene->findImage(c), nullptr);

    // Deleting the parent's children, then the parent; both natives answer 0 where they answer.
    EXPECT_EQ(run("deleteImagesChildren(" + ia + ")\nrecord(isImageValid(" + ib + "), deleteImage(" + ia +
                  "), isImageValid(" + ia + "), detachImage(0))"),
              std::vector<std::string>{"0 0 0 0"});
}
