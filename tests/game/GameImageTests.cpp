// The game scene's images: ids, draw order, deleting subtrees with their buttons, bounds, the
// settings passed down the tree, the motors, images made from frame names, the description texts,
// and the call of a button's closure.
#include "tests/game/GameSceneTestFixture.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "game/ButtonData.h"
#include "game/GameImage.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxRenderNode.h"
#include "engine/scene/PuxTextSprite.h"
#include "runtime/KZObject.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Boot script for every test here: an empty _main, and an onButton that records its four
// arguments, so a test reads through takeRecorded what a button's closure was handed.
constexpr const char* gameImageBoot = R"(
function _main(args) {}
function onButton(value, event, point, flags) { record(value, event, point, flags) }
)";

// Reads the named fixture under the scene fixtures folder in binary mode, so the image and sheet
// bytes reach the test folder unchanged.
std::string gameImageFixtureBytes(const char* name) {
    std::ifstream file(std::string(GLOAMRUN_FIXTURES) + "/scene/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Checks origin then corner, each coordinate to the tolerance of EXPECT_FLOAT_EQ, so scaled bounds
// such as 6.5 compare without exact float equality.
void gameImageExpectRect(PuxRect rect, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(rect.origin.x, x0);
    EXPECT_FLOAT_EQ(rect.origin.y, y0);
    EXPECT_FLOAT_EQ(rect.corner.x, x1);
    EXPECT_FLOAT_EQ(rect.corner.y, y1);
}

// Remembers the top matrix of the stack each time it is drawn.
class GameImageProbeNode : public PuxRenderNode {
public:
    // Copies the 16 floats of the stack's top at the moment the node is drawn; the tests read the
    // translation from entries 12 and 13 and the scales from entries 0 and 5.
    void render() override {
        const float* top = PuxMatrixStackTop();
        drawn.push_back(std::vector<float>(top, top + 16));
    }
    // One entry per render call, so its size counts how often the node was drawn.
    std::vector<std::vector<float>> drawn;
};

} // namespace

// A scene booted on a script with a button callback, with a recording graphics device, a shared
// cache for sprite sheets and an event manager for the motors.
class GameImageTest : public GameSceneTest {
protected:
    // The base fixture comes up first and the scene is booted last, so the scene is made with the
    // graphics device, the shared cache and the event manager already installed.
    void SetUp() override {
        GameSceneTest::SetUp();
        PuxInitPlatformLayer();
        // A default profile is enough here: no test depends on device details, only on draws and
        // the matrix stack.
        device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
        PuxGraphicsInstallDevice(device, 0);
        // The fixture owns the cache: it is uninstalled and deleted in TearDown.
        cache = new PuxCache();
        PuxSetSharedCache(cache);
        PuxEventManager::createShared();
        scene = boot(gameImageBoot);
        ASSERT_NE(scene, nullptr);
    }
    // Roughly the reverse of SetUp: the base fixture's scene goes first while the event manager,
    // cache and device still exist, and the autorelease pools drain last to free what the test
    // left pending.
    void TearDown() override {
        GameSceneTest::TearDown();
        PuxEventManager::releaseShared();
        PuxSetSharedCache(nullptr);
        delete cache;
        // The device is uninstalled before its reference is released, so no installed pointer
        // outlives it.
        PuxGraphicsInstallDevice(nullptr, 0);
        KZRelease(device);
        PuxAutoreleasePoolDrainAll();
    }

    // A filled rectangle from (x0, y0) to (x1, y1) as a new image at the position.
    int32_t rectImage(float x0, float y0, float x1, float y1, PuxPoint position = {0, 0}) {
        // The rect is in the node's own space; the image's position places it, so rectImage(0, 0,
        // 4, 4, {8, 9}) covers (8, 9) to (12, 13) under its parent.
        auto* rect = PuxNew<PuxRenderRect>();
        rect->rect = PuxRect{{x0, y0}, {x1, y1}};
        return scene->addImage(GameImageRect, rect, position);
    }

    // The image list is kept in draw order, front to back, so the tests compare whole id
    // sequences.
    std::vector<int32_t> drawOrder() const {
        std::vector<int32_t> ids;
        for (GameImage* image : *scene->imageList)
            ids.push_back(image->id);
        return ids;
    }

    // A button over the image, calling the script's onButton with the bound value.
    ButtonData* addButton(int32_t id, int32_t imageId, int32_t parentId, int32_t bound) {
        // Built directly and appended to the button list rather than through createButton, so a
        // test can give any parentId, including one that differs from the image's parent.
        PuxRef<ButtonData> button;
        button.adopt(PuxNewKept<ButtonData>());
        button->id = id;
        button->imageId = imageId;
        button->parentId = parentId;
        button->boundValue = Sprig::Value::makeInt(bound);
        // The closure is looked up by name in the root table of the script booted in SetUp.
        Sprig::tableLookup(PuxSprigHostVM()->root, GameScriptKeyForTest("onButton"), &button->closure);
        scene->buttonList->addObject(button.get());
        return button.get();
    }

    // Runs the event manager's motors for the given time in steps of dt.
    static void runMotors(float seconds, float dt = 0.05f) {
        // Each step runs in its own autorelease scope so objects made by a motor update are
        // drained within the loop; the sum is in floats, so the step count is seconds over dt up
        // to rounding.
        for (float elapsed = 0; elapsed < seconds; elapsed += dt) {
            PuxAutoreleaseScope pool;
            PuxSharedEventManager()->update(dt);
        }
    }

    // A null text becomes PuxNull rather than being skipped, so the failure table can pass a null
    // frame name as an element.
    static PuxArray<PuxObject*>* names(std::initializer_list<const char*> texts) {
        auto* array = PuxNew<PuxArray<PuxObject*>>();
        for (const char* text : texts)
            array->addObject(text != nullptr ? static_cast<PuxObject*>(PuxNew<PuxString>(text))
                                             : static_cast<PuxObject*>(PuxNull()));
        return array;
    }

    // All three are set in SetUp; the scene is the one booted on gameImageBoot.
    GameScene* scene = nullptr;
    QYGraphicsDevice* device = nullptr;
    PuxCache* cache = nullptr;
};

TEST_F(GameImageTest, IdsWrapToTheFirstAfterTheLast) {
    // The range reads first, last, next: from {10, 12, 11} the ids given are 11, 12, and then 10
    // after wrapping past the last.
    scene->imageIdRange = {10, 12, 11};
    EXPECT_EQ(rectImage(0, 0, 1, 1), 11);
    EXPECT_EQ(rectImage(0, 0, 1, 1), 12);
    EXPECT_EQ(rectImage(0, 0, 1, 1), 10);
    // A null node makes no image and takes no id.
    EXPECT_EQ(scene->addImage(GameImageEmpty, nullptr, {0, 0}), 0);
    // After 10 was given, next is 11 again; the failed null-node call left it there.
    EXPECT_EQ(scene->imageIdRange.next, 11);
    EXPECT_EQ(scene->imageList->count(), 3);
    // The largest id wraps without overflowing.
    scene->imageIdRange = {1, 2147483647, 2147483647};
    EXPECT_EQ(rectImage(0, 0, 1, 1), 2147483647);
    // Giving out 2147483647 sets next back to the first, 1, instead of adding one.
    EXPECT_EQ(scene->imageIdRange.next, 1);
}

TEST_F(GameImageTest, EqualSortOrdersKeepCreationOrderAndResortingGoesBehindThem) {
    // All images start at the same sort order; a and b are raised to 2 and re-inserted, each going
    // behind every image of equal order, so b follows a.
    const int32_t low = rectImage(0, 0, 1, 1);
    const int32_t a = rectImage(0, 0, 1, 1);
    const int32_t b = rectImage(0, 0, 1, 1);
    for (int32_t id : {a, b}) {
        scene->findImage(id)->setSortOrder(2);
        scene->insertImageSorted(scene->findImage(id));
    }
    const int32_t c = rectImage(0, 0, 1, 1);
    // A new image at the default order lands behind low but before the images at order 2.
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{low, c, a, b}));
    scene->findImage(c)->setSortOrder(2);
    scene->insertImageSorted(scene->findImage(c));
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{low, a, b, c}));

    // Re-sorting moves an image behind its equals and gives its buttons its order as priority.
    ButtonData* over = addButton(7, a, 0, 1);
    // Button 8 sits over low, which is not re-sorted here, so its priority stays 0 while button 7
    // takes a's order, 2.
    ButtonData* other = addButton(8, low, 0, 2);
    scene->insertImageSorted(scene->findImage(a));
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{low, b, c, a}));
    EXPECT_EQ(over->priority, 2);
    EXPECT_EQ(other->priority, 0);
    // An order of -1 sorts before every image still at the default order, so a moves to the front.
    scene->findImage(a)->setSortOrder(-1);
    scene->insertImageSorted(scene->findImage(a));
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{a, low, b, c}));
}

TEST_F(GameImageTest, DeletingAParentDeletesItsSubtreeAndTheButtonsOverIt) {
    // The tree is root over child over grandchild; other stays outside it as a top-level image.
    const int32_t root = rectImage(0, 0, 10, 10);
    const int32_t child = rectImage(0, 0, 5, 5);
    const int32_t grandchild = rectImage(0, 0, 2, 2);
    const int32_t other = rectImage(0, 0, 3, 3);
    EXPECT_EQ(scene->setImageParent(root, child), PuxStatusOk);
    EXPECT_EQ(scene->setImageParent(child, grandchild), PuxStatusOk);
    // The same id twice, and an unknown id, change nothing and are still ok.
    EXPECT_EQ(scene->setImageParent(root, root), PuxStatusOk);
    EXPECT_EQ(scene->setImageParent(root, 999), PuxStatusOk);
    // Neither no-op call gave root a parent.
    EXPECT_EQ(scene->findImage(root)->parentId, 0);

    // Button 3 sits over other, which survives, but names child as its parent; it still goes with
    // the subtree, while button 4 is the only one left.
    addButton(1, root, 0, 10);
    addButton(2, grandchild, 0, 20);
    addButton(3, other, child, 30);
    addButton(4, other, 0, 40);
    // Only button 2 is hovered, so only its closure is called when it goes: bound value 20, event
    // 0, point (0, 0), flags 0.
    scene->hoverButtonId = 2;
    takeRecorded();

    scene->deleteImage(root);
    for (int32_t id : {root, child, grandchild})
        EXPECT_EQ(scene->findImage(id), nullptr) << id;
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{other}));
    ASSERT_EQ(scene->buttonList->count(), 1);
    EXPECT_EQ(scene->buttonList->head->object->id, 4);
    // Only the hovered button hears that the pointer left it.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"20 0 (0, 0) 0"}));
    // The hover id is cleared along with the deleted button.
    EXPECT_EQ(scene->hoverButtonId, 0);

    // Id 0 and unknown ids do nothing.
    scene->deleteImage(0);
    scene->deleteImage(12345);
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{other}));
}

TEST_F(GameImageTest, ParentLoopsAreRefusedAndChildrenDeletionEnds) {
    const int32_t a = rectImage(0, 0, 1, 1);
    const int32_t b = rectImage(0, 0, 1, 1);
    const int32_t c = rectImage(0, 0, 1, 1);
    // a becomes b's parent; the next call would make a loop and is ignored, though it still
    // answers ok.
    scene->setImageParent(a, b);
    EXPECT_EQ(scene->setImageParent(b, a), PuxStatusOk);
    EXPECT_EQ(scene->findImage(a)->parentId, 0);
    // b moves under c and leaves a's list, so a may now go under b; deleting c takes all three.
    scene->setImageParent(c, b);
    EXPECT_EQ(scene->findImage(a)->children->count(), 0);
    // Now a is not above b, so a may go under b, giving the chain c, b, a.
    scene->setImageParent(b, a);
    EXPECT_EQ(scene->findImage(a)->parentId, b);
    ASSERT_NE(scene->findImage(b)->children, nullptr);
    EXPECT_EQ(scene->findImage(b)->children->count(), 1);
    // Bounds are computed down the whole chain before the delete, which must then take both
    // descendants with c.
    scene->findImage(c)->bounds();
    scene->deleteImage(c);
    EXPECT_TRUE(drawOrder().empty());

    const int32_t parent = rectImage(0, 0, 1, 1);
    const int32_t first = rectImage(0, 0, 1, 1);
    const int32_t second = rectImage(0, 0, 1, 1);
    scene->setImageParent(parent, first);
    scene->setImageParent(parent, second);
    // Only the children go: the parent stays in the list and its children list is left empty, not
    // null.
    scene->deleteImageChildren(parent);
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{parent}));
    EXPECT_EQ(scene->findImage(parent)->children->count(), 0);
}

TEST_F(GameImageTest, ReparentingLeavesTheEarlierParentsList) {
    const int32_t first = rectImage(0, 0, 10, 10);
    const int32_t second = rectImage(0, 0, 10, 10);
    const int32_t child = rectImage(0, 0, 5, 5, {20, 30});
    scene->setImageParent(first, child);
    // The child's 5 by 5 rect at (20, 30) ends at (25, 35), so the parent's cached box grows from
    // (10, 10) to that corner.
    gameImageExpectRect(scene->findImage(first)->cachedBounds, 0, 0, 25, 35);
    scene->setImageParent(second, child);
    // The earlier parent lets go of the child and its bounds shrink back to its own node.
    EXPECT_EQ(scene->findImage(first)->children->count(), 0);
    // Reparenting updates the earlier parent's cached bounds as well, back to its own 10 by 10
    // rect.
    gameImageExpectRect(scene->findImage(first)->cachedBounds, 0, 0, 10, 10);
    EXPECT_EQ(scene->findImage(child)->parentId, second);
    ASSERT_NE(scene->findImage(second)->children, nullptr);
    EXPECT_EQ(scene->findImage(second)->children->count(), 1);
    gameImageExpectRect(scene->findImage(second)->bounds(), 0, 0, 25, 35);
    // Setting the same parent again keeps the child listed once.
    scene->setImageParent(second, child);
    EXPECT_EQ(scene->findImage(second)->children->count(), 1);

    // Each image of the tree is drawn once.
    auto* firstProbe = PuxNew<GameImageProbeNode>();
    // Probe nodes count draws, so a child listed under both parents would show two.
    auto* secondProbe = PuxNew<GameImageProbeNode>();
    auto* childProbe = PuxNew<GameImageProbeNode>();
    const int32_t firstId = scene->addImage(GameImageEmpty, firstProbe, {0, 0});
    const int32_t secondId = scene->addImage(GameImageEmpty, secondProbe, {0, 0});
    const int32_t childId = scene->addImage(GameImageEmpty, childProbe, {0, 0});
    scene->setImageParent(firstId, childId);
    // The second call takes the child from firstId's list, so rendering both parents draws it
    // once, through secondId.
    scene->setImageParent(secondId, childId);
    // The stack is reset so the probes start from a known top.
    PuxMatrixStackReset();
    scene->findImage(firstId)->render(PuxPoint(0, 0));
    scene->findImage(secondId)->render(PuxPoint(0, 0));
    EXPECT_EQ(firstProbe->drawn.size(), 1u);
    EXPECT_EQ(secondProbe->drawn.size(), 1u);
    EXPECT_EQ(childProbe->drawn.size(), 1u);
}

TEST_F(GameImageTest, DetachingDropsTheButtonsAndKeepsTheImage) {
    const int32_t id = rectImage(0, 0, 1, 1);
    addButton(1, id, 0, 10);
    scene->hoverButtonId = 1;
    takeRecorded();
    // Unlike deleteImage, detaching drops the hovered button without calling its closure.
    scene->detachImage(id);
    EXPECT_EQ(scene->buttonList->count(), 0);
    EXPECT_TRUE(takeRecorded().empty());
    ASSERT_NE(scene->findImage(id), nullptr);
    // The image stays in the list, only marked detached.
    EXPECT_EQ(scene->findImage(id)->detached, 1);
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{id}));
}

TEST_F(GameImageTest, BoundsTakeTouchableChildrenAndTheScale) {
    const int32_t parent = rectImage(0, 0, 10, 10);
    // At (8, 9) with a 4 by 4 rect this child pushes the parent's corner to (12, 13).
    const int32_t touchable = rectImage(0, 0, 4, 4, {8, 9});
    const int32_t untouchable = rectImage(-50, -50, 0, 0, {-1, -1});
    // The child given setTouchable(1) would reach to (-51, -51), yet the bounds stay at the
    // origin, so its box is not counted.
    scene->findImage(untouchable)->setTouchable(1);
    scene->setImageParent(parent, touchable);
    scene->setImageParent(parent, untouchable);
    GameImage* image = scene->findImage(parent);
    gameImageExpectRect(image->bounds(), 0, 0, 12, 13);
    // Width 12 times 2 is 24 and height 13 times 0.5 is 6.5; popScale 3 leaves the bounds as they
    // are.
    image->scaleX = 2;
    image->scaleY = 0.5f;
    image->popScale = 3;
    gameImageExpectRect(image->bounds(), 0, 0, 24, 6.5f);
    // bounds() stores its result in cachedBounds too.
    gameImageExpectRect(image->cachedBounds, 0, 0, 24, 6.5f);
    // The size is the width and height of those bounds.
    EXPECT_FLOAT_EQ(image->size().x, 24);
    EXPECT_FLOAT_EQ(image->size().y, 6.5f);
    // Without a node the box starts empty at the origin.
    PuxRef<GameImage> bare;
    bare.adopt(PuxNewKept<GameImage>());
    gameImageExpectRect(bare->bounds(), 0, 0, 0, 0);
}

TEST_F(GameImageTest, AlphaAndColourPassDownTheTree) {
    const int32_t parent = rectImage(0, 0, 1, 1);
    const int32_t child = rectImage(0, 0, 1, 1);
    const int32_t locked = rectImage(0, 0, 1, 1);
    scene->setImageParent(parent, child);
    scene->setImageParent(parent, locked);
    GameImage* lockedImage = scene->findImage(locked);
    // A colour-locked child ignores the colour its parent passes down.
    lockedImage->colorLocked = 1;
    scene->findImage(child)->setAlpha(0.5f, false);

    scene->findImage(parent)->setColor(PuxColor{1, 0, 0, 1});
    // Red (1, 0, 0, 1) gives the child a green of 0, while the locked child keeps green 1.
    EXPECT_FLOAT_EQ(scene->findImage(child)->node->color().g, 0);
    EXPECT_FLOAT_EQ(lockedImage->node->color().g, 1);

    // A child shows the parent's alpha times its own, and keeps its own.
    scene->findImage(parent)->setAlpha(0.5f, false);
    EXPECT_FLOAT_EQ(scene->findImage(parent)->node->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(scene->findImage(child)->node->alpha(), 0.25f);
    // The node shows the product 0.5 times 0.5, and alpha keeps the child's own 0.5 for later
    // products.
    EXPECT_FLOAT_EQ(scene->findImage(child)->alpha, 0.5f);

    // Without a node nothing is stored.
    PuxRef<GameImage> bare;
    bare.adopt(PuxNewKept<GameImage>());
    bare->setAlpha(0.3f, false);
    // A bare image keeps its default alpha of 1.
    EXPECT_FLOAT_EQ(bare->alpha, 1.0f);
}

TEST_F(GameImageTest, ScissorIsOffOnlyForAllZeros) {
    const int32_t id = rectImage(0, 0, 1, 1);
    struct Case {
        float rect[4];
        bool on;
    };
    // The scissor is off only when all four numbers are 0; any single non-zero value, as in (1, 0,
    // 0, 0), turns it on.
    const Case cases[] = {
        {{0, 0, 0, 0}, false}, {{1, 0, 0, 0}, true}, {{0, 0, 0, 5}, true}, {{10, 20, 30, 40}, true}};
    for (const Case& entry : cases) {
        EXPECT_EQ(scene->setImageScissor(id, entry.rect), entry.on);
        EXPECT_EQ(scene->findImage(id)->scissor, entry.on ? 1 : 0);
        // The rect is stored whether the scissor is on or off.
        EXPECT_FLOAT_EQ(scene->findImage(id)->scissorRect[3], entry.rect[3]);
    }
    // An unknown id answers false and changes nothing.
    EXPECT_FALSE(scene->setImageScissor(4242, cases[3].rect));
}

TEST_F(GameImageTest, AlphaFadeFromMinusOneStartsAtTheCurrentAlphaAndCanDelete) {
    const int32_t kept = rectImage(0, 0, 1, 1);
    const int32_t fading = rectImage(0, 0, 1, 1);
    scene->findImage(kept)->setAlpha(0.5f, false);
    // A from value of -1 starts at the current alpha, so this fade runs from 0.5 to 0.5 and leaves
    // the image as it is.
    scene->imageAlphaFromTo(kept, 1, 1.0f, -1, 0.5f, false);
    scene->findImage(fading)->setAlpha(0.8f, false);
    // This fade runs from 0.8 to 0 over one second and deletes the image at its end.
    scene->imageAlphaFromTo(fading, 1, 1.0f, -1, 0.0f, true);
    runMotors(0.1f);
    // A linear fade from 0.8 to 0 is near 0.72 after a tenth of its time; 0.5 to 0.5 stays.
    EXPECT_NEAR(scene->findImage(fading)->alpha, 0.72f, 0.03f);
    EXPECT_FLOAT_EQ(scene->findImage(kept)->alpha, 0.5f);
    // A further 1.2 seconds passes the fade's one-second length, so the fading image is gone and
    // only kept is left.
    runMotors(1.2f);
    EXPECT_EQ(scene->findImage(fading), nullptr);
    EXPECT_EQ(drawOrder(), (std::vector<int32_t>{kept}));
    // Unknown ids start nothing.
    scene->imageAlphaFromTo(999, 1, 1.0f, 0, 1, true);
}

TEST_F(GameImageTest, ScaleMoveAndColourMotorsDriveTheImage) {
    const int32_t id = rectImage(0, 0, 1, 1);
    GameImage* image = scene->findImage(id);
    image->scaleX = 2;
    // Scale from -1 starts at the current scaleX of 2 and goes to 4 over half a second; after 0.05
    // seconds a linear motor would be near 2.2, within the checked range of 2 to 2.5.
    scene->imageScaleFromTo(id, 1, 0.5f, -1, 4);
    scene->imageMoveFromTo(id, 1, 0.5f, {0, 0}, {10, 20});
    scene->imageColorFromTo(id, 1, 0.5f, PuxColor{0, 0, 0, 1}, PuxColor{1, 1, 1, 1});
    runMotors(0.05f);
    EXPECT_GT(image->scaleX, 2.0f);
    EXPECT_LT(image->scaleX, 2.5f);
    EXPECT_GT(image->node->color().r, 0.0f);
    EXPECT_LT(image->node->color().r, 0.5f);
    runMotors(1.0f);
    // The scale motor ends with both axes at 4, though only scaleX started at 2.
    EXPECT_FLOAT_EQ(image->scaleX, 4);
    EXPECT_FLOAT_EQ(image->scaleY, 4);
    EXPECT_FLOAT_EQ(image->position.x, 10);
    EXPECT_FLOAT_EQ(image->position.y, 20);
    EXPECT_FLOAT_EQ(image->node->color().r, 1);
}

TEST_F(GameImageTest, QuickPopAndWiggleEndAtRest) {
    const int32_t id = rectImage(0, 0, 1, 1);
    GameImage* image = scene->findImage(id);
    // Each loop below runs 20 updates of 0.05 seconds, one second in all, long enough for the pop
    // and the wiggle to finish.
    scene->imageQuickPop(id, 1.5f, 0.5f);
    ASSERT_NE(image->motor, nullptr);
    bool moved = false;
    for (int32_t i = 0; i < 20; i++) {
        image->update(0.05f);
        moved = moved || image->popScale != 1.0f;
    }
    EXPECT_TRUE(moved);
    EXPECT_FLOAT_EQ(image->popScale, 1.0f);

    scene->imageWiggle(id, 0.25f, 4, 2);
    moved = false;
    for (int32_t i = 0; i < 20; i++) {
        image->update(0.05f);
        moved = moved || image->offset.x != 0 || image->offset.y != 0;
    }
    EXPECT_TRUE(moved);
    EXPECT_FLOAT_EQ(image->offset.x, 0);
    EXPECT_FLOAT_EQ(image->offset.y, 0);

    // A frozen image's own motor waits; a time of 0 removes the motor.
    scene->imageWiggle(id, 0.25f, 4, 0);
    // With frozenCount 1 the image's own motor does not advance, so the offset stays 0.
    image->frozenCount = 1;
    image->update(0.1f);
    EXPECT_FLOAT_EQ(image->offset.x, 0);
    // A wiggle time of 0 removes the motor instead of starting one.
    scene->imageWiggle(id, 0, 4, 0);
    EXPECT_EQ(image->motor, nullptr);
}

TEST_F(GameImageTest, PushPopCountersAndHidden) {
    const int32_t a = rectImage(0, 0, 1, 1);
    const int32_t b = rectImage(0, 0, 1, 1);
    // The counters add and take away without clamping: two hides and one show leave 1, and one
    // unfreeze from 0 leaves -1.
    scene->imagePushPopHidden(true);
    scene->imagePushPopHidden(true);
    scene->imagePushPopHidden(false);
    scene->imagePushPopFrozen(false);
    for (int32_t id : {a, b}) {
        EXPECT_EQ(scene->findImage(id)->hiddenCount, 1);
        EXPECT_EQ(scene->findImage(id)->frozenCount, -1);
    }
    // setImageHidden sets the count to 0 or 1 rather than adding to it.
    scene->setImageHidden(a, false);
    EXPECT_EQ(scene->findImage(a)->hiddenCount, 0);
    scene->setImageHidden(a, true);
    EXPECT_EQ(scene->findImage(a)->hiddenCount, 1);
}

TEST_F(GameImageTest, CreatingFromNamesUsesNumberedSheetsAndReportsFailures) {
    // Only "ui3" exists: "ui" itself is missing, so its numbered siblings are tried.
    folder.write("ui3.png", gameImageFixtureBytes("sheet.png"));
    folder.write("ui3.json", gameImageFixtureBytes("sheet.json"));
    // The arguments are the sheet, the frame names, the position and a frame rate; rate 0 makes a
    // still sprite.
    const int32_t id = scene->createImage(PuxNew<PuxString>("ui"), names({"hero_idle_1"}), {3, 4}, 0);
    ASSERT_NE(id, 0);
    GameImage* image = scene->findImage(id);
    EXPECT_EQ(image->kind, GameImageSprite);
    EXPECT_FLOAT_EQ(image->position.x, 3);
    // The sprite node holds one image child for the frame.
    ASSERT_NE(image->node->children, nullptr);
    ASSERT_EQ(image->node->children->count(), 1);
    EXPECT_EQ(image->node->children->head->object->typeId(), PuxTypeImage);
    // "sheet:image" without a sheet argument finds the same frame.
    EXPECT_NE(scene->createImage(nullptr, names({"ui:hero_idle_1"}), {0, 0}, 0), 0);
    // A frame rate makes an animated sprite of the frames, from an array of any objects or of
    // strings alike.
    auto* strings = PuxNew<PuxArray<PuxString*>>();
    strings->addObject(PuxNew<PuxString>("hero_idle_1"));
    for (PuxObject* frames :
         {static_cast<PuxObject*>(names({"hero_idle_1"})), static_cast<PuxObject*>(strings)}) {
        const int32_t animated = scene->createImage(PuxNew<PuxString>("ui"), frames, {0, 0}, 12);
        ASSERT_NE(animated, 0);
        EXPECT_EQ(scene->findImage(animated)->node->typeId(), 12u);
        EXPECT_EQ(scene->findImage(animated)->kind, GameImageSprite);
        // The same arrays with rate 0 also make an image.
        EXPECT_NE(scene->createImage(PuxNew<PuxString>("ui"), frames, {0, 0}, 0), 0);
    }

    struct Failure {
        const char* sheet;
        const char* name;
        const char* message;
    };
    const Failure failures[] = {
        {nullptr, nullptr, "Image name is null"},
        {nullptr, "nothing-here", "Can't load image nothing-here"},
        {"nosheet", "frame", "Can't load image nosheet:frame"},
        {nullptr, "nosheet:frame", "Can't load image nosheet:frame"},
    };
    // Each failure returns 0, logs its message exactly once and adds no image to the list.
    for (const Failure& failure : failures) {
        gameSceneLog.clear();
        const int32_t count = scene->imageList->count();
        PuxString* sheet = failure.sheet != nullptr ? PuxNew<PuxString>(failure.sheet) : nullptr;
        EXPECT_EQ(scene->createImage(sheet, names({failure.name}), {0, 0}, 0), 0) << failure.message;
        EXPECT_EQ(logCount(failure.message), 1) << failure.message;
        EXPECT_EQ(scene->imageList->count(), count);
    }
    // Null sheet and null names give 0 as well.
    EXPECT_EQ(scene->createImage(nullptr, nullptr, {0, 0}, 0), 0);
    gameSceneLog.clear();
    // A failure with a frame rate logs the same message as one without.
    EXPECT_EQ(scene->createImage(PuxNew<PuxString>("nosheet"), names({"frame"}), {0, 0}, 12), 0);
    EXPECT_EQ(logCount("Can't load image nosheet:frame"), 1);
}

TEST_F(GameImageTest, RenderNodeOfAMadeImageKeepsItsSheetImages) {
    folder.write("ui.png", gameImageFixtureBytes("sheet.png"));
    folder.write("ui.json", gameImageFixtureBytes("sheet.json"));
    const int32_t id = scene->createImage(PuxNew<PuxString>("ui"), names({"hero_idle_1"}), {0, 0}, 0);
    ASSERT_NE(id, 0);
    const int32_t child = rectImage(0, 0, 2, 2);
    scene->setImageParent(id, child);
    // Called twice, the node still lists each child once: the sheet's frame image first, then the
    // child image's node.
    PuxRenderNode* node = scene->findImage(id)->makeRenderNode();
    node = scene->findImage(id)->makeRenderNode();
    ASSERT_NE(node->children, nullptr);
    ASSERT_EQ(node->children->count(), 2);
    EXPECT_EQ(node->children->head->object->typeId(), PuxTypeImage);
    EXPECT_EQ(node->children->tail->object, scene->findImage(child)->node);
}

TEST_F(GameImageTest, OffsetNoisePhaseStaysInItsRange) {
    GameImage* image = scene->findImage(rectImage(0, 0, 1, 1));
    for (int i = 0; i < 50; i++) {
        // Each call picks a new phase, and every one seen stays from 0 to 1000.
        image->setOffsetNoise(2);
        EXPECT_GE(image->noisePhase, 0);
        EXPECT_LE(image->noisePhase, 1000);
    }
    EXPECT_FLOAT_EQ(image->noiseAmount, 2);
    // setOffsetNoise stores the amount given and a speed of 1.
    EXPECT_FLOAT_EQ(image->noiseSpeed, 1);
}

TEST_F(GameImageTest, DescriptionsNameTheNode) {
    auto* picture = PuxNew<PuxImage>();
    picture->frameName = PuxRetain(PuxNew<PuxString>("hero_idle_1"));
    const int32_t named = scene->addImage(GameImageSprite, picture, {0, 0});
    const int32_t unnamed = scene->addImage(GameImageSprite, PuxNew<PuxImage>(), {0, 0});
    auto* text = PuxNew<PuxTextSprite>();
    text->setText(PuxNew<PuxString>("Hello there, traveller"));
    const int32_t written = scene->addImage(GameImageText, text, {0, 0});
    const int32_t debug = rectImage(0, 0, 1, 1);
    scene->findImage(debug)->debugName = strdup("panel");
    const int32_t plain = rectImage(0, 0, 1, 1);

    // Text is cut to its first ten characters, an image with no frame name shows "?", and a rect
    // without a debug name gets no suffix.
    const std::pair<int32_t, std::string> expected[] = {
        {named, "(hero_idle_1)"}, {unnamed, "(?)"}, {written, "(\"Hello ther\")"},
        {debug, "(panel)"},       {plain, ""},
    };
    for (const auto& [id, suffix] : expected) {
        PuxString* description = scene->findImage(id)->description();
        const std::string wanted = "Image " + std::to_string(id) + (suffix.empty() ? "" : " " + suffix);
        EXPECT_EQ(description->cString(), wanted);
        // The caller releases each description it receives.
        PuxRelease(description);
    }
}

TEST_F(GameImageTest, ReplacingTextNeedsATextImage) {
    const int32_t rect = rectImage(0, 0, 1, 1);
    // On a non-text image replaceText returns an error object, released by the caller; on a text
    // image it returns null.
    PuxObject* error = scene->findImage(rect)->replaceText(PuxNew<PuxString>("x"));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(PuxErrorMessage(error), "Image is not a text image.");
    PuxRelease(error);

    auto* sprite = PuxNew<PuxTextSprite>();
    const int32_t text = scene->addImage(GameImageText, sprite, {0, 0});
    EXPECT_EQ(scene->findImage(text)->replaceText(PuxNew<PuxString>("new")), nullptr);
    EXPECT_STREQ(sprite->text()->cString(), "new");
    scene->findImage(text)->setTextClip(3);
    EXPECT_EQ(sprite->visibleQuadLimit, 3);
    scene->findImage(text)->setTextClip(0);
    // A clip of 0 sets the limit to 99999 instead of zero quads.
    EXPECT_EQ(sprite->visibleQuadLimit, 99999);
}

TEST_F(GameImageTest, ImagesUpdateWithTheSceneUnlessHalted) {
    const int32_t id = rectImage(0, 0, 1, 1);
    scene->findImage(id)->setOffsetNoise(5);
    // One frame advances the noise time above 0 and moves the offset.
    frames(1);
    const float first = scene->findImage(id)->noiseOffset.x;
    EXPECT_GT(scene->findImage(id)->noiseTime, 0);
    // With SceneBreak set, the frame leaves the noise time and offset unchanged.
    scene->stateFlags |= SceneBreak;
    const double time = scene->findImage(id)->noiseTime;
    frames(1);
    EXPECT_EQ(scene->findImage(id)->noiseTime, time);
    EXPECT_FLOAT_EQ(scene->findImage(id)->noiseOffset.x, first);
}

TEST_F(GameImageTest, ButtonClosureGetsItsFourArguments) {
    Sprig::Value closure{};
    ASSERT_EQ(Sprig::tableLookup(PuxSprigHostVM()->root, GameScriptKeyForTest("onButton"), &closure), 0);
    takeRecorded();
    // The record shows bound value 7, GameButtonClick arriving as event 4, the point and flags 3.
    GameCallButtonClosure(closure, Sprig::Value::makeInt(7), GameButtonClick, {1.5f, 2}, 3);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"7 4 (1.5, 2) 3"}));
    // Anything but a closure is not called.
    GameCallButtonClosure(Sprig::Value::makeInt(1), Sprig::Value::makeInt(7), 0, {0, 0}, 0);
    EXPECT_TRUE(takeRecorded().empty());
}

TEST_F(GameImageTest, RenderingPlacesTheNodeAndItsChildren) {
    auto* probe = PuxNew<GameImageProbeNode>();
    auto* childProbe = PuxNew<GameImageProbeNode>();
    const int32_t id = scene->addImage(GameImageEmpty, probe, {10, 20});
    const int32_t child = scene->addImage(GameImageEmpty, childProbe, {1, 2});
    scene->setImageParent(id, child);
    GameImage* image = scene->findImage(id);
    image->scaleX = 2;
    image->scaleY = 3;
    image->popScale = 0.5f;
    image->offset = PuxPoint(5, 6);

    PuxMatrixStackReset();
    const int32_t depth = PuxGetTransformState()->top;
    // Translation is 10 + 100 + 5 = 115 and 20 + 200 + 6 = 226; scale is 2 times the pop of 0.5 =
    // 1 on x and 3 times 0.5 = 1.5 on y.
    image->render(PuxPoint(100, 200));
    // Render pops all it pushes, leaving the stack at its earlier depth.
    EXPECT_EQ(PuxGetTransformState()->top, depth);
    ASSERT_EQ(probe->drawn.size(), 1u);
    const std::vector<float>& matrix = probe->drawn[0];
    EXPECT_FLOAT_EQ(matrix[12], 115);
    EXPECT_FLOAT_EQ(matrix[13], 226);
    EXPECT_FLOAT_EQ(matrix[0], 1);
    EXPECT_FLOAT_EQ(matrix[5], 1.5f);
    // The child is drawn inside the parent's frame at its own position.
    ASSERT_EQ(childProbe->drawn.size(), 1u);
    // The child at (1, 2) moves through the parent's scales: 115 + 1 and 226 + 3.
    EXPECT_FLOAT_EQ(childProbe->drawn[0][12], 115 + 1 * 1);
    EXPECT_FLOAT_EQ(childProbe->drawn[0][13], 226 + 2 * 1.5f);

    // Hidden images draw nothing; the scissor form draws too and restores the stack.
    image->hiddenCount = 1;
    image->render(PuxPoint(0, 0));
    // A hidden image skips drawing entirely, so the count stays 1.
    EXPECT_EQ(probe->drawn.size(), 1u);
    image->hiddenCount = 0;
    const float scissor[4] = {0, 0, 100, 100};
    scene->setImageScissor(id, scissor);
    // With a scissor set the node is still drawn once and the stack depth is restored again.
    image->render(PuxPoint(0, 0));
    EXPECT_EQ(probe->drawn.size(), 2u);
    EXPECT_EQ(PuxGetTransformState()->top, depth);
}

TEST_F(GameImageTest, RenderNodeForAnEntityCarriesTheChildren) {
    const int32_t parent = rectImage(0, 0, 10, 10);
    const int32_t child = rectImage(0, 0, 2, 2, {4, 5});
    scene->findImage(child)->scaleX = 3;
    scene->setImageParent(parent, child);
    GameImage* image = scene->findImage(parent);
    // makeRenderNode hands back the image's own node with the child's node attached under it.
    PuxRenderNode* node = image->makeRenderNode();
    EXPECT_EQ(node, image->node);
    ASSERT_NE(node->children, nullptr);
    ASSERT_EQ(node->children->count(), 1);
    PuxRenderNode* childNode = node->children->head->object;
    EXPECT_EQ(childNode, scene->findImage(child)->node);
    // The child's node carries the child image's position 4 and scaleX 3.
    EXPECT_FLOAT_EQ(childNode->position().x, 4);
    EXPECT_FLOAT_EQ(childNode->scaleX(), 3);
    // A second call lists the child's node once, at its current place.
    scene->findImage(child)->position = PuxPoint(6, 7);
    // A second call returns the same node and refreshes the child's node to position 6 without
    // adding it again.
    EXPECT_EQ(image->makeRenderNode(), node);
    ASSERT_EQ(node->children->count(), 1);
    EXPECT_EQ(node->children->head->object, childNode);
    EXPECT_FLOAT_EQ(childNode->position().x, 6);

    // Without a node of its own the image gives a new empty one.
    PuxRef<GameImage> bare;
    bare.adopt(PuxNewKept<GameImage>());
    PuxRenderNode* empty = bare->makeRenderNode();
    ASSERT_NE(empty, nullptr);
    // The new empty node has no children list.
    EXPECT_EQ(empty->children, nullptr);
}
