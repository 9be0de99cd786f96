// The base scene: pointer input dispatched to its buttons (press, drag, release, repeat, hover),
// the button command run on the next update, the change of the running scene with its stack,
// the focus moves, and the hooks it hands to the script host and the event manager.
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "sprig/vm/PuxSprigHost.h"
#include "tests/engine/scene/PuxBaseSceneTestSupport.h"
#include "tests/support/RecordingApp.h"
#include "tests/support/scene/PuxRecordingNode.h"

#include <gtest/gtest.h>

namespace {

using BaseSceneTest = SceneFixture;

// A press at (50, 50), a drag to x = 200 (outside the 0..100 rectangle), a drag back to (60, 60)
// and a release inside. The test expects the release alone to log the click, and it expects the
// button's down state and the scene's pressed and tracked references to be cleared afterwards.
TEST_F(BaseSceneTest, PressDragOutDragBackAndReleaseInsideClicksOnce) {
    RecordingScene* scene = runScene("scene");
    RecordingButton* button = addButton(scene, "b", Rect(0, 0, 100, 100), 3);
    // With clickOnRelease the click waits for pointerUp; without it the press itself clicks, as a
    // later test shows.
    button->clickOnRelease = true;

    EXPECT_TRUE(scene->pointerDown(PuxPoint(50, 50), 1, 0));
    // The pointer has left the button here, yet the call still answers true because a press is
    // being tracked.
    EXPECT_TRUE(scene->pointerDragged(PuxPoint(200, 50), 1, 0));
    EXPECT_TRUE(scene->pointerDragged(PuxPoint(60, 60), 1, 0));
    // Clearing the log here keeps only what the release produces.
    log.clear();
    EXPECT_TRUE(scene->pointerUp(PuxPoint(60, 60), 1, 0));
    EXPECT_EQ(joined(), "b onClick, scene clicked");
    EXPECT_FALSE(button->isDown);
    EXPECT_EQ(scene->pressedButton, nullptr);
    EXPECT_EQ(scene->trackedButton, nullptr);
}

// The same gesture as above with the whole log kept. It shows that leaving the rectangle sends
// onReleased and the scene's released hook. Coming back sends onPress, pressed and pressed tag 3
// again, with no second onTouched. The release inside then gives only onClick and clicked.
TEST_F(BaseSceneTest, TheWholeClickOnReleaseSequenceReachesButtonAndDelegate) {
    RecordingScene* scene = runScene("scene");
    RecordingButton* button = addButton(scene, "b", Rect(0, 0, 100, 100), 3);
    button->clickOnRelease = true;
    scene->pointerDown(PuxPoint(50, 50), 1, 0);
    scene->pointerDragged(PuxPoint(200, 50), 1, 0);
    scene->pointerDragged(PuxPoint(60, 60), 1, 0);
    scene->pointerUp(PuxPoint(60, 60), 1, 0);
    EXPECT_EQ(joined(),
              "b onTouched, b onPress, scene pressed, scene pressed tag 3, b onReleased, scene released, "
              "b onPress, scene pressed, scene pressed tag 3, b onClick, scene clicked");
}

// Without clickOnRelease the down goes straight from onTouched to onClick, with no onPress or
// pressed hooks. The later up answers true and logs nothing.
TEST_F(BaseSceneTest, WithoutClickOnReleaseThePressClicksAndTheReleaseIsSilent) {
    RecordingScene* scene = runScene("scene");
    addButton(scene, "b", Rect(0, 0, 100, 100), 3);
    scene->pointerDown(PuxPoint(10, 10), 1, 0);
    EXPECT_EQ(joined(), "b onTouched, b onClick, scene clicked");
    log.clear();
    EXPECT_TRUE(scene->pointerUp(PuxPoint(10, 10), 1, 0));
    EXPECT_EQ(joined(), "");
}

// (50, 50) misses the 0..10 button, so pointerDown answers false. Once inputConsumed is set, both
// down and up answer true, still with no hook.
TEST_F(BaseSceneTest, APressOutsideEveryButtonAnswersInputConsumed) {
    RecordingScene* scene = runScene("scene");
    addButton(scene, "b", Rect(0, 0, 10, 10), 1);
    EXPECT_FALSE(scene->pointerDown(PuxPoint(50, 50), 1, 0));
    scene->inputConsumed = true;
    EXPECT_TRUE(scene->pointerDown(PuxPoint(50, 50), 1, 0));
    EXPECT_TRUE(scene->pointerUp(PuxPoint(50, 50), 1, 0));
    EXPECT_EQ(joined(), "");
}

// (75, 75) lies inside both rectangles, and the button added first gets the hover and the press.
// The press also logs "first unhovered" ahead of onTouched.
TEST_F(BaseSceneTest, OverlappingButtonsGoToTheEarlierOneUntilTheOtherIsBroughtToFront) {
    RecordingScene* scene = runScene("scene");
    RecordingButton* first = addButton(scene, "first", Rect(0, 0, 100, 100), 1);
    RecordingButton* second = addButton(scene, "second", Rect(50, 50, 150, 150), 2);

    scene->pointerMoved(PuxPoint(75, 75));
    EXPECT_EQ(joined(), "first hovered");
    EXPECT_EQ(scene->hoverButton, first);

    log.clear();
    scene->pointerDown(PuxPoint(75, 75), 1, 0);
    scene->pointerUp(PuxPoint(75, 75), 1, 0);
    EXPECT_EQ(joined(), "first unhovered, first onTouched, first onClick, scene clicked");

    // Bringing a button to front puts it at the head of the button list, which is searched first,
    // and at the tail of the children.
    scene->bringButtonToFront(second);
    EXPECT_EQ(scene->buttons->head->object, second);
    // Drawn last, on top.
    EXPECT_EQ(scene->children->tail->object, second);
    log.clear();
    scene->pointerDown(PuxPoint(75, 75), 1, 0);
    // After the reorder the same point reaches second, which is now first in the list.
    EXPECT_EQ(joined(), "second onTouched, second onClick, scene clicked");

    // Sending a button to back is the mirror: tail of the buttons, head of the children.
    scene->sendButtonToBack(second);
    EXPECT_EQ(scene->buttons->tail->object, second);
    EXPECT_EQ(scene->children->head->object, second);
}

// The button is held for one simulated second: 60 frames of 1/60 s, each advancing the application
// clock before updateAndRunCommand.
TEST_F(BaseSceneTest, AHeldButtonRepeatsOnceAboutItsDelayAfterThePress) {
    RecordingScene* scene = runScene("scene");
    RecordingButton* button = addButton(scene, "b", Rect(0, 0, 100, 100), 1);
    button->clickOnRelease = true;
    button->repeatDelay = 0.5f;
    scene->pointerDown(PuxPoint(10, 10), 1, 0);
    log.clear();

    const float frame = 1.0f / 60.0f;
    double repeatedAt = -1;
    for (int32_t i = 0; i < 60; i++) {
        PuxAppTotalTime += frame;
        scene->updateAndRunCommand(frame);
        // Only the first nonempty log is timed. With delay 0.5 that should be near frame 30, and
        // the 0.02 tolerance allows about one frame (0.0167 s) either side.
        if (!log.empty() && repeatedAt < 0) repeatedAt = PuxAppTotalTime;
    }
    // Exactly one repeat is expected within the whole second.
    EXPECT_EQ(joined(), "b onRepeat, scene repeated");
    EXPECT_NEAR(repeatedAt, 0.5, 0.02);
}

// A click with tag 42 stores 42 as the pending tag. The first update runs it as the command, and
// the second update finds nothing left, so "command 42" appears once.
TEST_F(BaseSceneTest, TheClickedTagRunsAsCommandOnTheNextUpdateOnce) {
    RecordingScene* scene = runScene("scene");
    addButton(scene, "b", Rect(0, 0, 100, 100), 42);
    scene->pointerDown(PuxPoint(10, 10), 1, 0);
    scene->pointerUp(PuxPoint(10, 10), 1, 0);
    EXPECT_EQ(joined(), "b onTouched, b onClick, scene clicked");
    EXPECT_EQ(scene->pendingButtonTag, 42);
    log.clear();
    scene->updateAndRunCommand(0.016f);
    scene->updateAndRunCommand(0.016f);
    EXPECT_EQ(joined(), "scene command 42");
}

// This scene is never made running, so the update leaves tag 5 pending and calls no command. The
// test owns the kept reference and drops it itself.
TEST_F(BaseSceneTest, OnlyTheRunningSceneRunsItsCommand) {
    auto* idle = PuxNewKept<RecordingScene>("idle", &log);
    idle->buttonClickedTag(5);
    idle->updateAndRunCommand(0.016f);
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(idle->pendingButtonTag, 5);
    PuxRelease(idle);
}

// Removing the button from inside its own click drops the scene's last references to it while the
// button's hooks and the scene's handler still run; under AddressSanitizer any use after that
// would be reported.
TEST_F(BaseSceneTest, AButtonRemovedByItsOwnClickFinishesTheClick) {
    // The click handler removes the very button being dispatched, once at press and once at
    // release.
    RecordingScene* scene = runScene("scene");
    scene->onClicked = [scene](PuxButton* button) { scene->removeButton(button); };

    RecordingButton* atPress = addButton(scene, "press", Rect(0, 0, 100, 100), 1);
    // The two references are the button list and the children list; addButton already gave up the
    // reference from creation.
    const uint32_t before = atPress->retainCount();
    EXPECT_EQ(before, 2u); // buttons and children
    EXPECT_TRUE(scene->pointerDown(PuxPoint(10, 10), 1, 0));
    // The press clicked at once, since clickOnRelease is off, and the handler removed the button
    // before pointerDown returned.
    EXPECT_EQ(scene->buttonWithTag(1), nullptr);
    // The removal released the press with the button.
    EXPECT_FALSE(scene->pointerUp(PuxPoint(10, 10), 1, 0));

    // The second button clicks inside pointerUp instead. The call still answers true, and the tag
    // is still left pending.
    RecordingButton* atRelease = addButton(scene, "release", Rect(0, 0, 100, 100), 2);
    atRelease->clickOnRelease = true;
    EXPECT_TRUE(scene->pointerDown(PuxPoint(10, 10), 1, 0));
    EXPECT_TRUE(scene->pointerUp(PuxPoint(10, 10), 1, 0));
    EXPECT_EQ(scene->buttonWithTag(2), nullptr);
    EXPECT_EQ(scene->buttons->count(), 0);
    EXPECT_EQ(scene->pendingButtonTag, 2);
    // Draining inside the test lets anything the dispatch left in the pool go while the scene is
    // still running.
    PuxAutoreleasePoolDrain();
}

// Four ways of emptying the button are each tried at press and at release, eight runs in all. Each
// runScene replaces and releases the scene from the previous run.
TEST_F(BaseSceneTest, EveryWayOfRemovingTheClickedButtonLetsTheDispatchFinish) {
    using Removal = std::function<void(RecordingScene*, PuxButton*)>;
    const std::vector<Removal> removals = {
        [](RecordingScene* scene, PuxButton* button) { scene->removeButton(button); },
        [](RecordingScene* scene, PuxButton*) { scene->removeButtonsWithTags(0, 100); },
        [](RecordingScene* scene, PuxButton*) { scene->removeAllButtons(); },
        [](RecordingScene* scene, PuxButton*) { scene->stop(); },
    };
    for (size_t i = 0; i < removals.size(); i++) {
        for (const bool onRelease : {false, true}) {
            // The trace names the removal index and the moment, so a failure points at its case.
            SCOPED_TRACE(testing::Message() << "removal " << i << (onRelease ? " at release" : " at press"));
            RecordingScene* scene = runScene("scene");
            RecordingButton* button = addButton(scene, "b", Rect(0, 0, 100, 100), 7);
            button->clickOnRelease = onRelease;
            const Removal& removal = removals[i];
            // removal is captured by reference; the vector of removals outlives every handler
            // built in the loop.
            scene->onClicked = [scene, &removal](PuxButton* clicked) { removal(scene, clicked); };
            EXPECT_TRUE(scene->pointerDown(PuxPoint(10, 10), 1, 0));
            // (20, 20) stays inside the rectangle, so the drag does not leave the button.
            scene->pointerDragged(PuxPoint(20, 20), 1, 0);
            scene->pointerUp(PuxPoint(20, 20), 1, 0);
            EXPECT_EQ(scene->buttonWithTag(7), nullptr);
            EXPECT_EQ(scene->pressedButton, nullptr);
            // Even when the handler stopped the whole scene, the tag 7 is expected to be left
            // pending.
            EXPECT_EQ(scene->pendingButtonTag, 7);
            PuxAutoreleasePoolDrain();
        }
    }
}

// A click that replaces the running scene lets the old scene finish its dispatch (the tag call
// and the press bookkeeping) before it goes.
TEST_F(BaseSceneTest, AClickThatReplacesTheRunningSceneFinishesOnTheOldScene) {
    // The click hands a new scene B to the running slot, at press or at release, while A is still
    // inside its dispatch.
    for (const bool onRelease : {false, true}) {
        SCOPED_TRACE(onRelease ? "at release" : "at press");
        RecordingScene* scene = runScene("A");
        RecordingButton* button = addButton(scene, "b", Rect(0, 0, 100, 100), 3);
        button->clickOnRelease = onRelease;
        // PuxNewKept's reference goes to setRunningScene, which becomes B's owner as in runScene.
        scene->onClicked = [this](PuxButton*) {
            PuxBaseScene::setRunningScene(PuxNewKept<RecordingScene>("B", &log), nullptr);
        };
        scene->pointerDown(PuxPoint(10, 10), 1, 0);
        if (onRelease) scene->pointerUp(PuxPoint(10, 10), 1, 0);
        PuxAutoreleasePoolDrain();
        // After the drain, scene points at the destroyed A and is only compared, never used.
        EXPECT_NE(PuxRunningScene, scene);
        ASSERT_NE(PuxRunningScene, nullptr);
        EXPECT_EQ(static_cast<RecordingScene*>(PuxRunningScene)->name, "B");
        EXPECT_NE(joined().find("A destroyed"), std::string::npos) << joined();
        // The order in the log proves that A logged its click before it was destroyed.
        EXPECT_LT(joined().find("A clicked"), joined().find("A destroyed")) << joined();
        // Clearing the running scene drops B, so each pass starts from the same state.
        PuxBaseScene::setRunningScene(nullptr, nullptr);
        log.clear();
    }
}

// The expected order is that the old scene stops and is destroyed before the new one starts with
// the given arguments.
TEST_F(BaseSceneTest, SettingTheRunningSceneStopsAndReleasesTheOldBeforeStartingTheNew) {
    runScene("A");
    PuxRef<PuxDictionary> arguments;
    // adopt takes the reference from PuxNewKept, so the dictionary is released when arguments
    // leaves scope.
    arguments.adopt(PuxNewKept<PuxDictionary>());
    log.clear();
    auto* b = PuxNewKept<RecordingScene>("B", &log);
    PuxBaseScene::setRunningScene(b, arguments.get());
    EXPECT_EQ(joined(), "A stop, A destroyed, B start");
    EXPECT_EQ(b->startArguments, arguments.get());
    EXPECT_EQ(PuxRunningScene, b);
}

// Two fake entries stand in for live textures at debug level 1. Debug output goes to standard
// error, which is captured while a scene becomes running.
TEST_F(BaseSceneTest, WithTextureDebuggingTheLiveTexturesAreListed) {
    PuxDictionary* savedTextures = PuxLiveTextures;
    const int32_t savedLevel = PuxTextureDebugLevel;
    PuxLiveTextures = PuxNewKept<PuxDictionary>();
    PuxLiveTextures->set(PuxStringWithFormat("%s", "0x1"), PuxStringWithFormat("%s", "a.png (4x4)"));
    PuxLiveTextures->set(PuxStringWithFormat("%s", "0x2"), PuxStringWithFormat("%s", "b.png (8x8)"));
    PuxTextureDebugLevel = 1;
    PuxLogSetDebugEnabled(true);
    // Debug lines go to the debug output, standard error here.
    testing::internal::CaptureStderr();
    runScene("A");
    const std::string text = testing::internal::GetCapturedStderr();
    // The entries are expected numbered from 01, each followed by an address starting with 0x and
    // its description. No third line is expected.
    EXPECT_NE(text.find("Texture 01 - 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("Texture 02 - 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("a.png (4x4)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Texture 03"), std::string::npos) << text;
    // The saved dictionary and level are put back so later tests see the globals as before.
    PuxRelease(PuxLiveTextures);
    PuxLiveTextures = savedTextures;
    PuxTextureDebugLevel = savedLevel;
}

// With keepOnPush false the base hook keeps nothing. A is therefore stopped and destroyed, and the
// stack stays absent or empty.
TEST_F(BaseSceneTest, PushingWithTheBaseHookKeepsNothing) {
    runScene("A");
    auto* b = PuxNewKept<RecordingScene>("B", &log);
    log.clear();
    b->pushScene(nullptr);
    EXPECT_EQ(joined(), "A stop, A destroyed, B start");
    EXPECT_TRUE(PuxSceneStack == nullptr || PuxSceneStack->count() == 0);
}

// keepOnPush makes A return itself retained from sceneToKeepOnPush. The push therefore stops A
// without destroying it and puts one scene on the stack.
TEST_F(BaseSceneTest, ASceneThatKeepsItselfRunsAgainAfterThePopWithThePopArguments) {
    RecordingScene* a = runScene("A");
    a->keepOnPush = true;
    auto* b = PuxNewKept<RecordingScene>("B", &log);
    log.clear();
    b->pushScene(nullptr);
    EXPECT_EQ(joined(), "A stop, B start");
    ASSERT_NE(PuxSceneStack, nullptr);
    EXPECT_EQ(PuxSceneStack->count(), 1);

    PuxRef<PuxDictionary> arguments;
    arguments.adopt(PuxNewKept<PuxDictionary>());
    log.clear();
    // The pop stops and destroys B and starts A again with the pop's arguments, not the push's.
    EXPECT_EQ(PuxBaseScene::popScene(arguments.get()), a);
    EXPECT_EQ(joined(), "B stop, B destroyed, A start");
    EXPECT_EQ(PuxRunningScene, a);
    EXPECT_EQ(a->startArguments, arguments.get());
    EXPECT_EQ(PuxSceneStack->count(), 0);
    // Only the running slot is expected to hold A now, one reference.
    EXPECT_EQ(a->retainCount(), 1u);
}

// The capture starts after runScene, so only the pop's warning matters. The pop returns null,
// keeps A running and calls no hook.
TEST_F(BaseSceneTest, PoppingAnEmptyStackWarnsAndChangesNothing) {
    RecordingScene* a = runScene("A");
    LogCapture mark;
    log.clear();
    EXPECT_EQ(PuxBaseScene::popScene(nullptr), nullptr);
    EXPECT_EQ(PuxRunningScene, a);
    EXPECT_EQ(joined(), "");
    EXPECT_NE(mark.text().find("scene stack is empty"), std::string::npos);
}

class FocusTest : public SceneFixture {
protected:
    // The order doubles as the tag. All buttons share the same 10 by 10 rectangle, so only focus,
    // not position, decides.
    RecordingButton* withOrder(RecordingScene* scene, const char* name, int32_t order) {
        RecordingButton* button = addButton(scene, name, Rect(0, 0, 10, 10), order);
        button->focusOrder = order;
        return button;
    }
};

// Buttons are added in order 3, 1, 2, 0. The focus follows focusOrder, not insertion, and the
// order 0 button is never chosen.
TEST_F(FocusTest, FocusMovesByOrderAmongEnabledButtonsAndWrap) {
    RecordingScene* scene = runScene("scene");
    RecordingButton* three = withOrder(scene, "three", 3);
    RecordingButton* one = withOrder(scene, "one", 1);
    RecordingButton* two = withOrder(scene, "two", 2);
    withOrder(scene, "none", 0);

    // With no hover yet, the move starts at order 1, and the focused button becomes the hover.
    EXPECT_EQ(scene->focusNextButton(0), one);
    EXPECT_EQ(scene->hoverButton, one);
    EXPECT_EQ(scene->focusNextButton(0), two);
    two->setEnabled(false);
    // With two disabled, the move from two lands on three.
    EXPECT_EQ(scene->focusNextButton(1), three);
    // Past the last order the focus wraps to order 1.
    EXPECT_EQ(scene->focusNextButton(0), one);
    // Going backwards from one wraps to three and skips the disabled two.
    EXPECT_EQ(scene->focusPreviousButton(0), three);
    EXPECT_EQ(scene->focusPreviousButton(3), one);
    // Order 2 is disabled, so with false the call gives null, and with true it gives three.
    EXPECT_EQ(scene->focusButton(2, false), nullptr);
    EXPECT_EQ(scene->focusButton(2, true), three);
}

// Focus moves need an enabled button with an order of 1 or more.
TEST_F(FocusTest, WithoutAButtonOfOrderOneOrMoreTheFocusMovesStop) {
    RecordingScene* scene = runScene("scene");
    EXPECT_EQ(scene->focusNextButton(0), nullptr); // no button list yet
    withOrder(scene, "zero", 0);
    RecordingButton* disabled = withOrder(scene, "disabled", 4);
    // Here the only such button is disabled, and the other has order 0.
    disabled->setDisabled(true);
    EXPECT_EQ(scene->focusNextButton(0), nullptr);
    // With true, the call still returns the order 0 button, which carries tag 0.
    EXPECT_EQ(scene->focusButton(1, true), scene->buttonWithTag(0));
    scene->clearHover();
    EXPECT_EQ(scene->focusNextButton(5), nullptr);
}

// stop is expected to drop the event manager's callbacks and to null the button list, the children
// and the name.
TEST_F(BaseSceneTest, StopEmptiesTheSceneAndTheEventManager) {
    RecordingScene* scene = runScene("scene");
    addButton(scene, "b", Rect(0, 0, 10, 10), 1);
    // The name is retained for the scene, which releases it on stop.
    scene->sceneName = PuxRetain(PuxStringWithFormat("%s", "title"));
    PuxEventManager* events = PuxSharedEventManager();
    events->addCallback(5.0f, [] {});
    ASSERT_EQ(events->callbacks->count(), 1);
    scene->stop();
    EXPECT_EQ(events->callbacks->count(), 0);
    EXPECT_EQ(scene->buttons, nullptr);
    EXPECT_EQ(scene->children, nullptr);
    EXPECT_EQ(scene->sceneName, nullptr);
}

TEST_F(BaseSceneTest, ButtonListOperationsSelectByTag) {
    RecordingScene* scene = runScene("scene");
    RecordingButton* one = addButton(scene, "one", Rect(0, 0, 10, 10), 1);
    RecordingButton* two = addButton(scene, "two", Rect(0, 0, 10, 10), 2);
    RecordingButton* three = addButton(scene, "three", Rect(0, 0, 10, 10), 3);
    EXPECT_EQ(scene->buttonWithTag(2), two);

    // The tag range is inclusive: tags 2 and 3 become disabled and 1 stays enabled.
    scene->setButtonsEnabled(2, 3, false);
    EXPECT_TRUE(one->isEnabled());
    EXPECT_TRUE(two->isDisabled());
    EXPECT_TRUE(three->isDisabled());
    // Only the enabled button, one, leaves the button list. All three remain children.
    scene->removeEnabledButtons();
    EXPECT_EQ(scene->buttonWithTag(1), nullptr);
    EXPECT_EQ(scene->children->count(), 3); // removeEnabledButtons leaves the children

    scene->setButtonHidden(2, true);
    EXPECT_TRUE(two->isButtonHidden());
    scene->enableAllButtons();
    EXPECT_TRUE(two->isEnabled());
    // Tags 2 and 3 are still listed, so the call reports true. The later single removal of tag 2
    // finds nothing and reports false.
    EXPECT_TRUE(scene->removeButtonsWithTags(2, 3));
    EXPECT_FALSE(scene->removeButtonWithTag(2));
    EXPECT_EQ(scene->buttons->count(), 0);
    // The remaining child is one, left behind by removeEnabledButtons.
    EXPECT_EQ(scene->children->count(), 1);
    EXPECT_EQ(scene->addButton(nullptr, true), nullptr);
}

// Disabling the held button by tag fires its release hooks and clears the press. The later up then
// answers just as inputConsumed does.
TEST_F(BaseSceneTest, DisablingThePressedButtonReleasesIt) {
    RecordingScene* scene = runScene("scene");
    RecordingButton* button = addButton(scene, "b", Rect(0, 0, 10, 10), 1);
    button->clickOnRelease = true;
    scene->pointerDown(PuxPoint(5, 5), 1, 0);
    log.clear();
    scene->setButtonEnabled(1, false);
    EXPECT_EQ(joined(), "b onReleased, scene released");
    EXPECT_EQ(scene->pressedButton, nullptr);
    EXPECT_TRUE(scene->pointerUp(PuxPoint(5, 5), 1, 0) == scene->inputConsumed);
}

// With type 0 the button is not a render object, so addButton logs the warning and does not make
// it a child.
TEST_F(BaseSceneTest, AddingANonRenderObjectAsChildWarns) {
    RecordingScene* scene = runScene("scene");
    auto* button = PuxNewKept<RecordingButton>("odd", &log);
    button->type = 0;
    LogCapture mark;
    scene->addButton(button, true);
    EXPECT_NE(mark.text().find("Non-PuxRenderObject PuxButton added to PuxrenderNode."), std::string::npos);
    EXPECT_EQ(scene->children, nullptr);
    scene->removeButton(button);
    button->type = PuxRenderObjectFlag;
    PuxRelease(button);
}

// The running scene is placed at (50, 50) and its child at (1, 2). Elements 12 and 13 of the
// recorded matrix are the x and y translation, and they show only the child's own offset.
TEST_F(BaseSceneTest, TheRunningSceneDrawsItsChildrenUntransformed) {
    RecordingScene* scene = runScene("scene");
    scene->setPosition(PuxPoint(50, 50));
    std::vector<PuxRecordedDraw> draws;
    PuxRecordingNode* child = PuxNewRecordingNode("child", &draws);
    child->setPosition(PuxPoint(1, 2));
    PuxAddTestChild(scene, child);
    PuxRelease(child);
    PuxMatrixStackReset();
    scene->renderAt(scene->position());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].matrix[12], 1);
    EXPECT_FLOAT_EQ(draws[0].matrix[13], 2);

    // Not running, the scene is an ordinary node.
    auto* other = PuxNewKept<RecordingScene>("other", &log);
    // A second scene takes the running slot, so plain below is not running; the fixture releases
    // other.
    PuxBaseScene::setRunningScene(other, nullptr);
    draws.clear();
    PuxRecordingNode* grandchild = PuxNewRecordingNode("child", &draws);
    auto* plain = PuxNewKept<RecordingScene>("plain", &log);
    plain->setPosition(PuxPoint(50, 50));
    PuxAddTestChild(plain, grandchild);
    PuxRelease(grandchild);
    plain->renderAt(plain->position());
    ASSERT_EQ(draws.size(), 1u);
    // When not running, the scene's own 50 is added to the child's 0 offset.
    EXPECT_FLOAT_EQ(draws[0].matrix[12], 50);
    PuxRelease(plain);
}

// The scene is set as thread observer around a script started with id. After four thread updates
// it must have heard that exact id finish, once.
TEST_F(BaseSceneTest, ASceneAsThreadObserverHearsFinishedScriptThreads) {
    RecordingScene* scene = runScene("scene");
    PuxSprigStartVM(nullptr);
    PuxSprigSetThreadObserver(scene);
    const int32_t id = PuxSprigStartString("breakhere()", true, false, "observed", 1);
    ASSERT_GT(id, 0);
    for (int32_t i = 0; i < 4; i++)
        PuxSprigUpdateThreads(0.016f);
    PuxSprigSetThreadObserver(nullptr);
    PuxSprigStopVM();
    EXPECT_EQ(scene->finishedThreads, std::vector<int32_t>{id});
}

TEST_F(BaseSceneTest, TheBaseHooksAnswerTheirDefaults) {
    RecordingScene* scene = runScene("scene");
    EXPECT_TRUE(scene->canDraw());
    EXPECT_TRUE(scene->canQuit());
    EXPECT_FALSE(scene->keyDown(10, 0));
    EXPECT_FALSE(scene->keyUp(10, 0));
    EXPECT_FALSE(scene->textInput("a", 0, 0));
    EXPECT_FALSE(scene->isInputDown(1));
    EXPECT_FLOAT_EQ(scene->stickPosition(1).x, 0);
    int32_t calls = 0;
    EXPECT_TRUE(scene->performCallback([&calls] { calls++; }));
    EXPECT_TRUE(scene->performCallbackAlt([&calls] { calls++; }));
    EXPECT_EQ(calls, 2);
    // An empty std::function throws bad_function_call when called, so the scene is shown to call
    // the callback directly.
    EXPECT_THROW(scene->performCallback(std::function<void()>()), std::bad_function_call);
    // The qualified call reaches the base class's name rather than an override.
    EXPECT_STREQ(scene->PuxBaseScene::className(), "PuxBaseScene");
    EXPECT_EQ(scene->observerObject(), scene);
}

// Holds mouse button 1 and stick 2 at (0.5, -1), and records the rumble asked for.
class InputApp : public RecordingApp {
public:
    // While it lives, the test expects the scene's input questions to reach this app. Only input
    // code 1 reads as down.
    bool isInputDown(int32_t inputCode) override { return inputCode == 1; }
    PuxPoint stickPosition(int32_t stick) override {
        return stick == 2 ? PuxPoint(0.5f, -1) : PuxPoint(0, 0);
    }
    void playRumble(int32_t motor, float strength, float duration) override {
        // std::to_string prints floats with six decimals, which is why the expected text is "1
        // 0.500000 0.250000".
        rumble.push_back(std::to_string(motor) + " " + std::to_string(strength) + " " +
                         std::to_string(duration));
    }
    void enableRumble(int32_t motor, bool on) override { rumble.push_back(on ? "on" : "off"); }

    std::vector<std::string> rumble;
};

TEST_F(BaseSceneTest, InputQuestionsAndRumbleGoToTheApplication) {
    RecordingScene* scene = runScene("scene");
    InputApp app;
    EXPECT_TRUE(scene->isInputDown(1));
    EXPECT_FALSE(scene->isInputDown(2));
    EXPECT_FLOAT_EQ(scene->stickPosition(2).y, -1);
    scene->playRumble(1, 0.5f, 0.25f);
    scene->enableRumble(1, false);
    EXPECT_EQ(app.rumble, (std::vector<std::string>{"1 0.500000 0.250000", "off"}));
}

// The display is 1920 by 1080 pixels from x = 320 in a 2560 wide window, and the design is 1280 by
// 720, a scale of 1.5. The window's y points down while the scene's y points up.
TEST_F(BaseSceneTest, WindowPointsBecomeScenePointsWithYUp) {
    RecordingScene* scene = runScene("scene");
    PuxRecordingScreenMetrics metrics;
    metrics.window = PuxPoint(2560, 1080);
    metrics.design = PuxPoint(1280, 720);
    metrics.display = PuxRect{PuxPoint(320, 0), PuxPoint(2240, 1080)};
    PuxSetScreenMetrics(&metrics);
    // The bottom left corner of the display gives x = (320 - 320) / 1.5 = 0 and y = (1080 - 1080)
    // / 1.5 = 0.
    const PuxPoint bottomLeft = scene->scenePointFromWindow(PuxPoint(320, 1080));
    // The top right corner gives x = (2240 - 320) / 1.5 = 1280 and y = (1080 - 0) / 1.5 = 720.
    const PuxPoint topRight = scene->scenePointFromWindow(PuxPoint(2240, 0));
    PuxSetScreenMetrics(nullptr);
    EXPECT_FLOAT_EQ(bottomLeft.x, 0);
    EXPECT_FLOAT_EQ(bottomLeft.y, 0);
    EXPECT_FLOAT_EQ(topRight.x, 1280);
    EXPECT_FLOAT_EQ(topRight.y, 720);
}

} // namespace
