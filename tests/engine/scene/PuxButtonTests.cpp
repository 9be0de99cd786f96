// Button geometry (the frame, the hit rectangle and its variants, the conversion into button
// space), the hidden and disabled states, sizing to content, and the look drawn while down.
#include "engine/foundation/PuxMatrix.h"
#include "tests/engine/scene/PuxBaseSceneTestSupport.h"
#include "tests/support/scene/PuxRecordingNode.h"

#include <gtest/gtest.h>

namespace {

// Compares all four coordinates with float tolerance; origin is (x0, y0) and corner is (x1, y1),
// so it also checks which corner ended up where.
void ExpectRect(PuxRect actual, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(actual.origin.x, x0);
    EXPECT_FLOAT_EQ(actual.origin.y, y0);
    EXPECT_FLOAT_EQ(actual.corner.x, x1);
    EXPECT_FLOAT_EQ(actual.corner.y, y1);
}

class ButtonTest : public SceneFixture {
protected:
    // A button kept by the pool.
    PuxButton* newButton(PuxRect rect) {
        // newWithRect hands back one reference (the test at 45 sees a count of 1). Autoreleasing
        // passes it to the pool, so tests that use this helper never release it.
        PuxButton* button = PuxButton::newWithRect(rect, nullptr, 1);
        return PuxAutorelease(button);
    }
};

TEST_F(ButtonTest, TheFrameGivesPositionSizeAndHitRectangleWhicheverCornerComesFirst) {
    // Both corner orders must give the same frame. The centre is ((10+30)/2, (20+60)/2) = (20, 40)
    // and the size is (20, 40). The hit rectangle is centred on the button's origin at ± half the
    // size.
    for (const PuxRect rect : {Rect(10, 20, 30, 60), Rect(30, 60, 10, 20)}) {
        PuxButton* button = newButton(rect);
        EXPECT_FLOAT_EQ(button->position().x, 20);
        EXPECT_FLOAT_EQ(button->position().y, 40);
        EXPECT_FLOAT_EQ(button->contentSize().x, 20);
        EXPECT_FLOAT_EQ(button->contentSize().y, 40);
        ExpectRect(button->hitRect, -10, -20, 10, 20);
        ExpectRect(button->baseHitRect, -10, -20, 10, 20);
        // Hit tests take points in parent space. (29, 59) minus the position (20, 40) is (9, 19),
        // inside ±(10, 20). (31, 59) gives x = 11, outside.
        EXPECT_TRUE(button->hitTest(PuxPoint(29, 59)));
        EXPECT_TRUE(button->hitTest(PuxPoint(30, 60))); // bounds included
        EXPECT_FALSE(button->hitTest(PuxPoint(31, 59)));
    }
}

TEST_F(ButtonTest, NewButtonsStartEmptyAndCountedForTheirMaker) {
    PuxButton* kept = PuxButton::newWithRect(Rect(0, 0, 10, 10), nullptr, 4);
    EXPECT_EQ(kept->retainCount(), 1u);
    // The type value and class name are pinned exactly as the constructor sets them.
    EXPECT_EQ(kept->type, 0x100u);
    EXPECT_STREQ(kept->className(), "PuxButton");
    EXPECT_EQ(kept->tag, 4);
    EXPECT_FALSE(kept->isDown);
    EXPECT_FALSE(kept->clickOnRelease);
    // pressScale starts at 0. The draw test below shows that a down button with 0 here is drawn at
    // 95 percent.
    EXPECT_EQ(kept->pressScale, 0);
    // This button was not autoreleased, so the test gives back the single reference it holds.
    PuxRelease(kept);
}

TEST_F(ButtonTest, AHitRectangleWithItsBoundsSwappedStillHits) {
    PuxButton* button = newButton(Rect(0, 0, 20, 20));
    // The origin lies beyond the corner on both axes. (15, 5) relative to the position (10, 10) is
    // (5, -5), which still hits. (21, 5) gives x = 11, past the bound of 10.
    button->hitRect = Rect(10, 10, -10, -10);
    EXPECT_TRUE(button->hitTest(PuxPoint(15, 5)));
    EXPECT_FALSE(button->hitTest(PuxPoint(21, 5)));
}

TEST_F(ButtonTest, ScalingScalesTheHitRectangleAndHitScaleWorksFromTheBase) {
    PuxButton* button = newButton(Rect(10, 20, 30, 60));
    // Node scale 2 doubles the base hit rectangle (-10, -20, 10, 20) to (-20, -40, 20, 40).
    button->setScale(2);
    EXPECT_FLOAT_EQ(button->scale(), 2);
    ExpectRect(button->hitRect, -20, -40, 20, 40);
    // With the node at scale 2, a hit scale of 0.5 brings the rectangle back to the base's
    // numbers, and the applyScale(1) after it leaves them unchanged.
    button->setHitScale(0.5f);
    ExpectRect(button->hitRect, -10, -20, 10, 20);
    button->applyScale(1);
    ExpectRect(button->hitRect, -10, -20, 10, 20);
}

TEST_F(ButtonTest, PaddingAndInsetsWorkFromTheBaseRectangle) {
    PuxButton* button = newButton(Rect(0, 0, 20, 40)); // base (-10, -20, 10, 20)
    // Half the padding goes on each side: 4/2 = 2 and 6/2 = 3, so ±(10, 20) becomes ±(12, 23).
    button->setHitPadding(PuxPoint(4, 6));
    ExpectRect(button->hitRect, -12, -23, 12, 23);
    // The insets are added to the base coordinate by coordinate, not to the padded rectangle: -10
    // + -1 = -11, -20 + -2 = -22, 10 + 3 = 13, 20 + 4 = 24.
    button->setHitInsets(Rect(-1, -2, 3, 4));
    ExpectRect(button->hitRect, -11, -22, 13, 24);
    button->setScale(2);
    // After setScale(2), a scale of 0.5 with padding 10 gives 5 more on every side of the base
    // ±(10, 20).
    button->setHitPaddingScaled(0.5f, 10);
    ExpectRect(button->hitRect, -15, -25, 15, 25);
    // The result is the base doubled to ±(20, 40), with nothing added on x and 2 added on each
    // side of y.
    button->setHitPaddingSizeScaled(1, PuxPoint(0, 2));
    ExpectRect(button->hitRect, -20, -42, 20, 42);
    // Again the base plus the inset rectangle, coordinate by coordinate: -10 + 1, -20 + 1, 10 + 1,
    // 20 + 1.
    button->setHitInsetsScaled(0.5f, Rect(1, 1, 1, 1));
    ExpectRect(button->hitRect, -9, -19, 11, 21);
}

TEST_F(ButtonTest, ConvertingToButtonSpaceAppliesOnlyTheParentsScaleOnce) {
    PuxButton* button = newButton(Rect(0, 0, 2, 2));
    button->setPosition(PuxPoint(10, 0));
    PuxRenderNode* parent = PuxRenderNode::create();
    parent->setScale(2);
    parent->setPosition(PuxPoint(100, 0));
    button->setParent(parent);
    // Worked through: 120 minus the parent's position 100 is 20. Dividing by the parent's scale 2
    // gives 10, and subtracting the button's position 10 gives 0.
    PuxPoint p = button->convertToButtonSpace(PuxPoint(120, 0));
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);

    // A grandparent adds its position, not its scale.
    PuxRenderNode* grandparent = PuxRenderNode::create();
    grandparent->setScale(3);
    grandparent->setPosition(PuxPoint(5, 7));
    parent->setParent(grandparent);
    // The grandparent only shifts the point. (125, 7) minus (5, 7) is (120, 0), which then
    // converts as above. Its scale of 3 is never applied.
    p = button->convertToButtonSpace(PuxPoint(125, 7));
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
}

TEST_F(ButtonTest, HiddenButtonsAreDisabledAndShowingThemEnablesThemAgain) {
    PuxButton* button = newButton(Rect(0, 0, 10, 10));
    // Hiding takes the button out of hit testing, and showing it again brings it back.
    button->setHidden(true);
    EXPECT_TRUE(button->isButtonHidden());
    EXPECT_FALSE(button->hitTest(PuxPoint(5, 5)));
    button->setHidden(false);
    EXPECT_TRUE(button->hitTest(PuxPoint(5, 5)));

    // Disabling also blocks hits. Hiding and then showing clears the disabled state too, so the
    // hit at 121 succeeds again.
    button->setDisabled(true);
    EXPECT_FALSE(button->hitTest(PuxPoint(5, 5)));
    button->setHidden(true);
    button->setHidden(false);
    EXPECT_TRUE(button->hitTest(PuxPoint(5, 5)));
    // setEnabled(false) and setDisabled(true) reach the same state, as both queries show.
    button->setEnabled(false);
    EXPECT_TRUE(button->isDisabled());
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ButtonTest, NodesSizedToContentTakeTheNormalNodesBox) {
    auto* normal = PuxNew<PuxRenderRect>();
    normal->rect = Rect(-5, -10, 15, 10);
    // With both sizes set to size-to-content, the button takes the normal node's box. (-5, -10,
    // 15, 10) gives a size of 20 × 20, and the hit rectangle copies that box as it stands rather
    // than centring it.
    PuxButton* button = PuxButton::buttonWithNodes(normal, nullptr, nullptr, PuxPoint(3, 4),
                                                   PuxPoint(PuxButtonSizeToContent, PuxButtonSizeToContent),
                                                   nullptr, nullptr, 2);
    EXPECT_EQ(button->normalNode(), normal);
    EXPECT_FLOAT_EQ(button->contentSize().x, 20);
    EXPECT_FLOAT_EQ(button->contentSize().y, 20);
    ExpectRect(button->hitRect, -5, -10, 15, 10);
    EXPECT_FLOAT_EQ(button->position().x, 3);

    // An explicit size of 8 × 6 gives a hit rectangle centred at ±(4, 3), whatever the normal
    // node's box is.
    PuxButton* sized = PuxButton::buttonWithNodes(normal, nullptr, nullptr, PuxPoint(0, 0), PuxPoint(8, 6),
                                                  nullptr, nullptr, 3);
    ExpectRect(sized->hitRect, -4, -3, 4, 3);

    // Removing the normal node drops the size and hit rectangle to zero, even though this button
    // was made with an explicit size.
    sized->setNormalNode(nullptr);
    EXPECT_FLOAT_EQ(sized->contentSize().x, 0);
    ExpectRect(sized->hitRect, 0, 0, 0, 0);
}

TEST_F(ButtonTest, ColourAndAlphaReachTheLookNodes) {
    auto* normal = PuxNew<PuxRenderRect>();
    auto* pressed = PuxNew<PuxRenderRect>();
    auto* child = PuxNew<PuxRenderRect>();
    PuxButton* button = PuxButton::buttonWithNodes(normal, pressed, nullptr, PuxPoint(0, 0), PuxPoint(4, 4),
                                                   nullptr, nullptr, 1);
    PuxAddTestChild(button, child);
    // The colour reaches both look nodes: normal keeps green at 0 and pressed gets red at 1.
    button->setColor(PuxColor{1, 0, 0, 1});
    EXPECT_FLOAT_EQ(normal->color().g, 0);
    EXPECT_FLOAT_EQ(pressed->color().r, 1);
    // Alpha is stored on the button and also passed down to the look node and to an added child.
    button->setAlpha(0.25f);
    EXPECT_FLOAT_EQ(button->alpha(), 0.25f);
    EXPECT_FLOAT_EQ(normal->alpha(), 0.25f);
    EXPECT_FLOAT_EQ(child->alpha(), 0.25f);
}

class ButtonDrawTest : public ButtonTest {
protected:
    void SetUp() override {
        ButtonTest::SetUp();
        // Every draw test starts from an empty matrix stack, so the transforms that are recorded
        // hold only what render pushes. The check at 225 relies on this.
        PuxMatrixStackReset();
    }

    // Each recording node appends its name and current transform to draws when it is drawn. The
    // pool holds it.
    PuxRecordingNode* recorded(const char* name) { return PuxAutorelease(PuxNewRecordingNode(name, &draws)); }

    std::vector<PuxRecordedDraw> draws;
};

TEST_F(ButtonDrawTest, WhileDownWithoutAPressedNodeEverythingIsDrawnAt95Percent) {
    PuxRecordingNode* normal = recorded("normal");
    PuxRecordingNode* top = recorded("top");
    PuxRecordingNode* child = recorded("child");
    PuxButton* button = PuxButton::buttonWithNodes(normal, nullptr, nullptr, PuxPoint(100, 50),
                                                   PuxPoint(10, 10), nullptr, nullptr, 1);
    button->topNode = top;
    PuxAddTestChild(button, child);

    // Not down: the normal node is drawn translated to the position, so (10, 10) maps to (110,
    // 60).
    button->render();
    ASSERT_EQ(PuxRecordedNames(draws), "normal top child");
    const PuxPoint upRight = draws[0].apply(PuxPoint(10, 10));
    EXPECT_FLOAT_EQ(upRight.x, 110);
    EXPECT_FLOAT_EQ(upRight.y, 60);

    draws.clear();
    button->isDown = true;
    // Down with no pressed node: normal, top and child are all scaled by 0.95 about the position.
    // 100 + 10 × 0.95 = 109.5 and 50 + 10 × 0.95 = 59.5.
    button->render();
    ASSERT_EQ(PuxRecordedNames(draws), "normal top child");
    for (const PuxRecordedDraw& draw : draws) {
        const PuxPoint p = draw.apply(PuxPoint(10, 10));
        EXPECT_FLOAT_EQ(p.x, 109.5f) << draw.name;
        EXPECT_FLOAT_EQ(p.y, 59.5f) << draw.name;
    }

    draws.clear();
    // A nonzero pressScale replaces the 0.95: 100 + 10 × 0.5 = 105.
    button->pressScale = 0.5f;
    button->render();
    EXPECT_FLOAT_EQ(draws[0].apply(PuxPoint(10, 10)).x, 105);
}

TEST_F(ButtonDrawTest, APressedNodeReplacesTheLookAndHiddenButtonsDrawNothing) {
    PuxRecordingNode* normal = recorded("normal");
    PuxRecordingNode* pressed = recorded("pressed");
    PuxRecordingNode* overlay = recorded("overlay");
    PuxButton* button = PuxButton::buttonWithNodes(normal, pressed, overlay, PuxPoint(0, 0), PuxPoint(10, 10),
                                                   nullptr, nullptr, 1);
    // Up, only the normal node is drawn. The overlay stays out while showOverlay is unset.
    button->render();
    EXPECT_EQ(PuxRecordedNames(draws), "normal");
    draws.clear();
    button->isDown = true;
    button->showOverlay = true;
    // Down with a pressed node, the pressed node replaces normal and is followed by the overlay.
    // It is not scaled, so (10, 0) keeps x = 10.
    button->render();
    EXPECT_EQ(PuxRecordedNames(draws), "pressed overlay");
    EXPECT_FLOAT_EQ(draws[0].apply(PuxPoint(10, 0)).x, 10);
    draws.clear();
    button->setHidden(true);
    // A hidden button draws nothing and leaves the matrix stack top at 0.
    button->render();
    EXPECT_EQ(PuxRecordedNames(draws), "");
    EXPECT_EQ(PuxGetTransformState()->top, 0);
}

TEST_F(ButtonTest, ButtonsMadeInASceneAreListedAsButtonAndChild) {
    RecordingScene* scene = runScene("scene");
    // buttonInScene makes the scene the delegate, lets the scene find the button by tag and adds
    // the button as the scene's only child.
    PuxButton* button = PuxButton::buttonInScene(Rect(0, 0, 10, 10), scene, 6);
    EXPECT_EQ(button->delegate, scene);
    EXPECT_EQ(scene->buttonWithTag(6), button);
    EXPECT_EQ(scene->children->count(), 1);
    // Once the delegate is cleared, onClick leaves the scene's pending tag at 0.
    button->setDelegate(nullptr, 8);
    button->onClick(); // without a delegate nothing is told
    EXPECT_EQ(scene->pendingButtonTag, 0);
}

} // namespace
