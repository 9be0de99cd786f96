// The game scene's screen buttons and pointer callbacks: the hit test through the image chain,
// ids and priorities, press and click, drags with their leave, move, end and cancel events, the
// hover events, and what reaches the scripts' pointer callbacks.
#include "tests/game/GameSceneTestFixture.h"

#include "game/ButtonData.h"
#include "game/GameImage.h"

#include "engine/scene/PuxRenderNode.h"

namespace {

// Buttons report (bound value, event, point, flags); the callbacks report their own names.
constexpr const char* gameButtonsScript = R"(
function onButton(value, event, point, flags) { record(value, event, point, flags) }
function _receiveClickedDownAt(point, flags) { record("down", point, flags) }
function _receiveClickedDragAt(point, flags) { record("drag", point, flags) }
function _receiveClickedUpAt(point, flags) { record("up", point, flags) }
function _receiveClickedUpOffButton(point) { record("off", point) }
function _receiveClickedBlocked() { record("blocked") }
function _receiveSwipe(vector, flags) { record("swipe", vector, flags)
    return SWIPE }
function _receiveMouseMoved(point) { record("moved", point) }
SWIPE <- 0
function _main(args) { }
)";

// deleteImage(id): the scene's deleteImage, which takes the image's buttons with it.
int32_t gameButtonsDeleteImageNative(Sprig::Thread* thread, int32_t count) {
    if (count < 0) return 0;
    int32_t id = 0;
    Sprig::getInt(thread, -1, &id);
    if (CurrentGameScene != nullptr) CurrentGameScene->deleteImage(id);
    return 0;
}

// Registers the shared scene natives first and then adds deleteImage, which the self-deleting
// button script calls.
void gameButtonsRegisterNatives() {
    gameSceneRegisterNatives();
    PuxSprigHostVM()->registerNative("deleteImage", 1, 1, gameButtonsDeleteImageNative);
}

} // namespace

class GameSceneButtonTest : public GameSceneTest {
protected:
    // Drops whatever booting and the input change recorded, so each test's first takeRecorded sees
    // only its own events.
    GameScene* bootButtons(int32_t input) {
        GameScene* scene = boot(gameButtonsScript);
        scene->setInputState(input);
        takeRecorded();
        return scene;
    }

    // An image of a rectangle from (0, 0) to size, placed at position.
    static int32_t addRectangle(GameScene* scene, PuxPoint position, PuxPoint size, int32_t sortOrder = 1) {
        auto* node = PuxNew<PuxRenderRect>();
        node->rect = {{0, 0}, size};
        const int32_t id = scene->addImage(GameImageRect, node, position);
        // The image's sortOrder is set after addImage; the priority test shows it becomes the
        // priority of every button later made over this image.
        scene->findImage(id)->sortOrder = sortOrder;
        return id;
    }

    // A button over the image whose closure reports the bound value first.
    static int32_t addButton(GameScene* scene, int32_t value, int32_t imageId, int32_t parentId = 0) {
        Sprig::Value closure{};
        // Every button shares the script's onButton closure, and only the bound value tells them
        // apart in the records; a lookup result of 0 is what this test treats as success.
        EXPECT_EQ(Sprig::tableLookup(PuxSprigHostVM()->root, GameScriptKeyForTest("onButton"), &closure), 0);
        return scene->createButton(Sprig::Value::makeInt(value), imageId, parentId, closure);
    }

    // The bound value of the button at the point, or 0.
    static int32_t valueAt(GameScene* scene, PuxPoint point) {
        // A null output pointer asks only for the button, not its local point.
        ButtonData* button = scene->findButtonAt(point, nullptr);
        // 0 stands for no hit, which works because the tests bind values from 1 upward.
        return button != nullptr ? button->boundValue.intValue() : 0;
    }
};

TEST_F(GameSceneButtonTest, IdsCountUpAndWrapToTheFirst) {
    GameScene* scene = bootButtons(InputButtons);
    const int32_t image = addRectangle(scene, {0, 0}, {10, 10});
    EXPECT_EQ(addButton(scene, 1, image), 2000000);
    EXPECT_EQ(addButton(scene, 2, image), 2000001);
    // Forces the counter to the int32 maximum: that id is still handed out, and the next one wraps
    // to 2000000, duplicating the first button's id rather than overflowing.
    scene->buttonIdRange.next = 2147483647;
    EXPECT_EQ(addButton(scene, 3, image), 2147483647);
    EXPECT_EQ(addButton(scene, 4, image), 2000000);
    ASSERT_NE(scene->findButton(2147483647), nullptr);
    EXPECT_EQ(scene->findButton(2147483647)->boundValue.intValue(), 3);
    // The first button in list order with the id.
    EXPECT_EQ(scene->findButton(2000000)->boundValue.intValue(), 1);
    // An id outside the handed-out range finds nothing.
    EXPECT_EQ(scene->findButton(5), nullptr);
}

TEST_F(GameSceneButtonTest, OverlappingButtonsGoByPriorityThenByCreation) {
    GameScene* scene = bootButtons(InputButtons);
    const int32_t low = addRectangle(scene, {0, 0}, {100, 100}, 1);
    // The low image covers 0..100 on both axes and the high one 50..150, so only the square
    // 50..100 overlaps.
    const int32_t high = addRectangle(scene, {50, 50}, {100, 100}, 5);
    addButton(scene, 1, low);
    addButton(scene, 2, low);
    EXPECT_EQ(valueAt(scene, {10, 10}), 2) << "equal priority: the later button";
    addButton(scene, 3, high);
    addButton(scene, 4, low);
    EXPECT_EQ(valueAt(scene, {60, 60}), 3) << "the higher priority, though created earlier";
    EXPECT_EQ(valueAt(scene, {10, 10}), 4);
    EXPECT_EQ(valueAt(scene, {120, 120}), 3);
    // x 151 lies past the high image's right edge at 50 + 100 = 150, and past the low one's too.
    EXPECT_EQ(valueAt(scene, {151, 10}), 0);
    // The list runs in descending priority.
    std::vector<int32_t> order;
    for (ButtonData* button : *scene->buttonList)
        order.push_back(button->boundValue.intValue());
    // Priority 5 leads, then the priority 1 buttons in creation order; yet at (10, 10) the hit
    // went to 4, the last of them, not 1.
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2, 4}));
}

TEST_F(GameSceneButtonTest, TheHitAreaFollowsTheImageChainAndTheHitAdjustment) {
    GameScene* scene = bootButtons(InputButtons);
    const int32_t outer = addRectangle(scene, {100, 200}, {0, 0});
    const int32_t inner = addRectangle(scene, {10, 20}, {0, 0});
    scene->findImage(inner)->parentId = outer;
    const int32_t image = addRectangle(scene, {5, 5}, {40, 20});
    const int32_t button = addButton(scene, 1, image, inner);
    GameImage* outerImage = scene->findImage(outer);
    outerImage->scaleX = outerImage->scaleY = 2.0f;
    // Area: x (5 + 0..40) × 2 + 110 = 120..200, y (5 + 0..20) × 2 + 220 = 230..270.
    PuxPoint local = {0, 0};
    // The local point is measured from the area's corner in screen units, so the far corner below
    // gives (80, 40): twice the 40 by 20 rectangle because of the outer scale.
    EXPECT_EQ(scene->findButtonAt({120, 230}, &local), scene->findButton(button));
    EXPECT_EQ(local.x, 0);
    EXPECT_EQ(local.y, 0);
    EXPECT_NE(scene->findButtonAt({200, 270}, &local), nullptr);
    EXPECT_EQ(local.x, 80);
    EXPECT_EQ(local.y, 40);
    // Both edges are inclusive: 120 and 200 hit, 119 and 271 miss.
    EXPECT_EQ(scene->findButtonAt({119, 230}, nullptr), nullptr);
    EXPECT_EQ(scene->findButtonAt({200, 271}, nullptr), nullptr);

    // The offset moves the left and bottom edges, the size the right and top ones.
    ButtonData* data = scene->findButton(button);
    // The adjustment is in unscaled screen units: -10 moves the corner from (120, 230) to (110,
    // 220), and the local origin moves with it.
    data->hitOffset = {-10, -10};
    data->hitSize = {10, 10};
    EXPECT_NE(scene->findButtonAt({110, 220}, &local), nullptr);
    EXPECT_EQ(local.x, 0);
    EXPECT_EQ(local.y, 0);
    EXPECT_NE(scene->findButtonAt({210, 280}, nullptr), nullptr);
    // Edges given in either order still hit.
    data->hitOffset = {100, 0};
    data->hitSize = {0, 0};
    EXPECT_NE(scene->findButtonAt({210, 240}, nullptr), nullptr);
    // hitSize stays (0, 0), so the area is back to 120..200 by 230..270.
    data->hitOffset = {0, 0};

    // Each case blocks one image in the chain, checks the centre misses, then clears both flags
    // and checks it hits again, so the next case starts unblocked; a nonzero hiddenCount hides.
    const struct {
        const char* name;
        int32_t imageId;
        bool touchOff;
        int32_t hidden;
    } blockers[] = {
        {"the image hidden", image, false, 1},
        {"the image untouchable", image, true, 0},
        {"an ancestor hidden", outer, false, 1},
        {"an ancestor untouchable", inner, true, 0},
    };
    for (const auto& blocker : blockers) {
        GameImage* blocked = scene->findImage(blocker.imageId);
        blocked->touchOff = blocker.touchOff ? 1 : 0;
        blocked->hiddenCount = blocker.hidden;
        EXPECT_EQ(scene->findButtonAt({150, 250}, nullptr), nullptr) << blocker.name;
        blocked->touchOff = 0;
        blocked->hiddenCount = 0;
        EXPECT_NE(scene->findButtonAt({150, 250}, nullptr), nullptr) << blocker.name;
    }
    // A button whose image has gone is never hit.
    data->imageId = 12345;
    EXPECT_EQ(scene->findButtonAt({150, 250}, nullptr), nullptr);
}

TEST_F(GameSceneButtonTest, APressAndReleaseWithinFiveUnitsIsAClick) {
    GameScene* scene = bootButtons(InputButtons);
    addButton(scene, 1, addRectangle(scene, {100, 100}, {100, 50}));
    // A press on a button returns false and reports event 3 with the point local to the image at
    // (100, 100).
    EXPECT_FALSE(scene->pointerDown({120, 120}, 1, 1));
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"1 3 (20, 20) 2049"});
    EXPECT_NE(scene->pressedButtonId, 0);
    // A travel of exactly 5.0 units.
    EXPECT_TRUE(scene->pointerDragged({123, 124}, 1, 1));
    EXPECT_EQ(scene->pressMoved, 0);
    // The release on the pressed button reports event 4 as a click and clears the press.
    EXPECT_FALSE(scene->pointerUp({123, 124}, 1, 1));
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"1 4 (23, 24) 1025"});
    EXPECT_EQ(scene->pressedButtonId, 0);
}

TEST_F(GameSceneButtonTest, DraggingThePressedButtonLeavesItMovesItAndEndsOnRelease) {
    GameScene* scene = bootButtons(InputButtons);
    const int32_t button = addButton(scene, 1, addRectangle(scene, {100, 100}, {100, 50}));
    scene->pointerDown({120, 120}, 1, 1);
    takeRecorded();
    // A travel of 5.5 passes the limit: the press turns into a drag of the same button, reported
    // as event 0 at the screen point and then event 5 at the local point (25.5, 20).
    scene->pointerDragged({125.5f, 120}, 1, 1);
    EXPECT_EQ(scene->dragButtonId, button);
    EXPECT_EQ(scene->pressedButtonId, 0);
    // (300, 300) is outside the 100..200 by 100..150 area and adds no record; the move back inside
    // reports event 5 again.
    scene->pointerDragged({300, 300}, 1, 1);
    scene->pointerDragged({130, 110}, 1, 1);
    EXPECT_EQ(takeRecorded(),
              (std::vector<std::string>{"1 0 (125.5, 120) 0", "1 5 (25.5, 20) 0", "1 5 (30, 10) 0"}));
    // The release returns true and reports event 7 at the screen point, not a local one.
    EXPECT_TRUE(scene->pointerUp({140, 110}, 1, 1));
    // After travel there is no click, and with BUTTONS alone no callback either.
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"1 7 (140, 110) 0"});
    EXPECT_EQ(scene->dragButtonId, 0);
}

TEST_F(GameSceneButtonTest, APauseCancelsTheDrag) {
    GameScene* scene = bootButtons(InputButtons);
    addButton(scene, 1, addRectangle(scene, {100, 100}, {100, 50}));
    scene->pointerDown({120, 120}, 1, 1);
    scene->pointerDragged({140, 120}, 1, 1);
    takeRecorded();
    // Pausing ends the drag with event 6 at (0, 0) and clears the dragged button.
    scene->setPaused(true, PausedByScript);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"1 6 (0, 0) 0"});
    EXPECT_EQ(scene->dragButtonId, 0);
    // Paused, the release is ignored.
    EXPECT_TRUE(scene->pointerUp({140, 120}, 1, 1));
    EXPECT_TRUE(takeRecorded().empty());
}

TEST_F(GameSceneButtonTest, WithOnlyButtonsAReleaseOffEveryButtonIsReported) {
    GameScene* scene = bootButtons(InputButtons);
    addButton(scene, 1, addRectangle(scene, {100, 100}, {100, 50}));
    // A press off every button returns true; only the release is reported, at its own point,
    // whatever the press point was.
    EXPECT_TRUE(scene->pointerDown({500.7f, 400}, 1, 1));
    EXPECT_TRUE(scene->pointerUp({502, 401}, 1, 1));
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"off (502, 401)"});
    // With MOUSE too the release goes to the click callback instead.
    scene->setInputState(InputButtons | InputMouse);
    takeRecorded();
    scene->pointerDown({500, 400}, 1, 1);
    scene->pointerUp({500, 400}, 1, 1);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"down (500, 400) 2049", "up (500, 400) 1025"}));
}

TEST_F(GameSceneButtonTest, TheHoverEntersMovesAndLeaves) {
    GameScene* scene = bootButtons(InputButtons);
    const int32_t first = addButton(scene, 1, addRectangle(scene, {100, 100}, {100, 50}));
    addButton(scene, 2, addRectangle(scene, {300, 100}, {100, 50}));
    scene->pointerMoved({110, 110});
    // Entering reports event 1 with the local point, and each move also reaches the moved
    // callback.
    EXPECT_EQ(scene->hoverButtonId, first);
    scene->pointerMoved({120, 115});
    EXPECT_EQ(scene->findButton(first)->hoverState, 2);
    // Crossing to the second button reports the first one's leave with the new button's local
    // point (10, 20) before the second's entry.
    scene->pointerMoved({310, 120});
    // Leaving every button reports event 0 at (0, 0) and, with BUTTONS alone, no moved call.
    scene->pointerMoved({600, 600});
    // Over a button the scripts hear of the move; elsewhere only with MOUSE or MOVEMENT.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{
                                  "1 1 (10, 10) 0", "moved (110, 110)", "1 2 (20, 15) 0", "moved (120, 115)",
                                  "1 0 (10, 20) 0", "2 1 (10, 20) 0", "moved (310, 120)", "2 0 (0, 0) 0"}));
    EXPECT_EQ(scene->hoverButtonId, 0);
    EXPECT_EQ(scene->findButton(first)->hoverState, 0);
    scene->setInputState(InputMovement);
    takeRecorded();
    // Callback points are cut to whole numbers and held at 0 or more: 601.9 becomes 601, -3
    // becomes 0.
    scene->pointerMoved({601.9f, -3});
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"moved (601, 0)"});
}

TEST_F(GameSceneButtonTest, MouseCallbacksGetClampedPointsAndASwipeMayEndTheRelease) {
    GameScene* scene = bootButtons(InputMouse);
    // The press at (-5, 800) reaches the callback held to (0, 720).
    EXPECT_FALSE(scene->pointerDown({-5, 800}, 1, 1));
    EXPECT_FALSE(scene->pointerDragged({100, 700}, 1, 1));
    EXPECT_EQ(scene->dragStarted, 1);
    // The swipe vector uses the raw points, press minus release: (-5 - 100.6, 800 - 650) =
    // (-105.6, 150), reported as (-105, 150). Since SWIPE is 0, the up callback still follows.
    EXPECT_TRUE(scene->pointerUp({100.6f, 650}, 2, 2));
    EXPECT_EQ(scene->dragStarted, 0);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"down (0, 720) 2049", "drag (100, 700) 1",
                                                        "swipe (-105, 150) 1026", "up (100, 650) 1026"}));

    // With SWIPE set to 1 the swipe's result ends the release, so no up record follows.
    Sprig::Value one = Sprig::Value::makeInt(1);
    Sprig::tableSet(PuxSprigHostVM()->root, GameScriptKeyForTest("SWIPE"), &one);
    scene->pointerDown({10, 10}, 1, 1);
    scene->pointerDragged({40, 10}, 1, 1);
    EXPECT_TRUE(scene->pointerUp({40, 10}, 1, 1));
    EXPECT_EQ(takeRecorded(),
              (std::vector<std::string>{"down (10, 10) 2049", "drag (40, 10) 1", "swipe (-30, 0) 1025"}));
    // The middle button's release reaches nobody.
    scene->pointerDown({10, 10}, 4, 3);
    takeRecorded();
    EXPECT_TRUE(scene->pointerUp({10, 10}, 4, 3));
    EXPECT_TRUE(takeRecorded().empty());
}

TEST_F(GameSceneButtonTest, AButtonMayDeleteItselfFromItsOwnEvent) {
    // Must run before boot so the script can call deleteImage.
    GameSetNativesRegistration(gameButtonsRegisterNatives);
    GameScene* scene = boot(R"(
IMAGE <- 0
function onButton(value, event, point, flags) { record(value, event, point, flags)
    deleteImage(IMAGE) }
function _receiveClickedUpOffButton(point) { record("off", point) }
function _main(args) { }
)");
    scene->setInputState(InputButtons);
    const int32_t image = addRectangle(scene, {100, 100}, {100, 50});
    // The image id is only known now, so it is written into the script's IMAGE global before the
    // button exists.
    Sprig::Value imageValue = Sprig::Value::makeInt(image);
    Sprig::tableSet(PuxSprigHostVM()->root, GameScriptKeyForTest("IMAGE"), &imageValue);
    const int32_t button = addButton(scene, 1, image);
    // The press event deletes the image and its button from inside onButton; the call still
    // returns false, and the press keeps the deleted button's id.
    EXPECT_FALSE(scene->pointerDown({120, 120}, 1, 1));
    EXPECT_EQ(scene->pressedButtonId, button);
    EXPECT_EQ(scene->findButton(button), nullptr);
    EXPECT_EQ(scene->findImage(image), nullptr);
    // The release finds no button under the stored id, so no click is made and it is reported as
    // off the buttons.
    EXPECT_TRUE(scene->pointerUp({120, 120}, 1, 1));
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"1 3 (20, 20) 2049", "off (120, 120)"}));
}
