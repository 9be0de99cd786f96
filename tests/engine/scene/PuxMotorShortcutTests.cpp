// The render node's tween shortcuts: the motors each one starts, the position motors they
// replace, and the children's motors that removeAllChildren stops.
#include "tests/engine/scene/PuxMotorTestFixture.h"

#include <algorithm>

namespace {

using MotorShortcutTest = MotorTestFixture;

} // namespace

// The fade motor stays. The second moveTo replaces the first position motor without marking it
// finished, and motorOfNode gives the node's fade motor. The second move waits 0.25 s, which is 15
// frames, then eases out over 0.5 s from x 10 to 40.
TEST_F(MotorShortcutTest, MoveToReplacesThePositionMotorsAndWaitsItsDelay) {
    PuxRenderNode* node = newNode();
    node->setPosition(PuxPoint(10, 20));
    PuxMotor* fade = node->fadeOut(1);
    PuxMotor* first = node->moveTo(PuxPoint(100, 100), 1, 0);
    PuxMotor* second = node->moveTo(PuxPoint(40, 20), 0.5f, 0.25f);
    EXPECT_FALSE(first->finished);
    EXPECT_EQ(manager->motors->count(), 2);
    EXPECT_EQ(manager->motorOfNode(node), fade);
    EXPECT_EQ(second->easing, PuxEaseOutQuad);
    EXPECT_EQ(second->delay, 0.25f);
    // Ten frames are still inside the 15-frame delay, so x has not moved.
    frames(10);
    EXPECT_EQ(node->position().x, 10);
    frames(20);
    // Thirty frames in, 15 were waited and 15 moved, half of the 0.5 s, so the time is about 0.5.
    // Ease-out quad then gives 1 - 0.5 * 0.5 = 0.75 of the 30-unit way, so x is near 32.5.
    EXPECT_NEAR(second->time, 0.5f, 0.05f);
    EXPECT_NEAR(node->position().x, 10 + 30 * 0.75f, 1.5f);
    frames(30);
    // Sixty frames cover the 0.25 s delay and the 0.5 s move, so x sits on its end.
    EXPECT_EQ(node->position().x, 40);
    // A negative delay is stored as 0.
    EXPECT_EQ(node->moveTo(PuxPoint(0, 0), 1, -1)->delay, 0);
}

// Sliding out to the left takes (30, 40) to (-30, 40), mirroring x and keeping y. Sliding in from
// the bottom first places the node at (-30, -40), then brings y back to 40.
TEST_F(MotorShortcutTest, SlidesMirrorThePositionBeyondAnEdge) {
    PuxRenderNode* node = newNode();
    node->setPosition(PuxPoint(30, 40));
    node->moveTo(PuxPoint(0, 0), 1, 0);
    // Direction 3 names no edge: the position motors go and none comes.
    node->slideOut(3, 1, 0);
    EXPECT_EQ(manager->motors->count(), 0);
    node->slideIn(3, 1, 0);
    EXPECT_EQ(manager->motors->count(), 0);

    node->slideOut(PuxSlideLeft, 0.5f, 0);
    ASSERT_EQ(manager->motors->count(), 1);
    // Forty frames pass the 30 frames of a 0.5 s slide.
    frames(40);
    EXPECT_EQ(node->position().x, -30);
    EXPECT_EQ(node->position().y, 40);

    node->slideIn(PuxSlideBottom, 0.5f, 0.5f);
    // Placed at the mirrored start at once, it comes back to where it was.
    EXPECT_EQ(node->position().x, -30);
    EXPECT_EQ(node->position().y, -40);
    // Eighty frames cover the 0.5 s delay and the 0.5 s slide, 60 frames together.
    frames(80);
    EXPECT_EQ(node->position().y, 40);
}

// The punch curve starts and ends at scale 1 and peaks near the 1.5 given over its 0.3 s. The
// counter caps the loop at 100 frames if the motor never finishes.
TEST_F(MotorShortcutTest, PunchGrowsTheScaleTowardsItsAmountAndBack) {
    PuxRenderNode* node = newNode();
    PuxMotor* motor = node->punch(1.5f, 0.3f);
    EXPECT_EQ(motor->easing, PuxEasePunch);
    EXPECT_EQ(node->scale(), 1);
    float largest = 1;
    int32_t count = 0;
    while (!motor->finished && count++ < 100) {
        manager->update(Frame);
        largest = std::max(largest, node->scale());
        EXPECT_GE(node->scale(), 1) << motor->time;
    }
    EXPECT_NEAR(largest, 1.5f, 0.05f);
    EXPECT_EQ(node->scale(), 1);
    EXPECT_EQ(node->scaleY(), 1);
}

// Both motors loop. Pulse sets the scale to 1.2 at once, and wobble starts at -10 with direction
// 1, swinging the rotation between -10 and 10 across 300 frames (5 s). stopMotors then removes
// both from the manager.
TEST_F(MotorShortcutTest, PulseAndWobbleRunUntilStopped) {
    PuxRenderNode* node = newNode();
    PuxMotor* pulse = node->pulse(0.5f, 1.2f);
    EXPECT_EQ(pulse->easing, PuxEaseSineWave);
    EXPECT_TRUE(pulse->loop);
    EXPECT_EQ(node->scale(), 1.2f);
    node->wobble(10, 0.5f);
    // The wobble motor is the one the manager appended last.
    PuxMotor* wobble = manager->motors->tail->object;
    EXPECT_EQ(wobble->direction, 1);
    EXPECT_EQ(node->rotation(), -10);
    float lowest = 0;
    float highest = 0;
    for (int32_t i = 0; i < 300; i++) {
        manager->update(Frame);
        lowest = std::min(lowest, node->rotation());
        highest = std::max(highest, node->rotation());
    }
    EXPECT_EQ(lowest, -10);
    EXPECT_EQ(highest, 10);
    EXPECT_EQ(manager->motors->count(), 2);
    node->stopMotors();
    EXPECT_EQ(manager->motors->count(), 0);
}

// The fade out reaches alpha 0.5 after 15 frames of its 0.5 s and 0 after 35; the fade in starts
// again from 0. The wiggle's end point is the start plus the amount, (4 + 3, 4 + 3). A quarter
// through its 1 s, the figure eight puts x at 4 + 3 * sin(pi / 2) = 7 and y at 4 + 3 * sin(pi) =
// 4.
TEST_F(MotorShortcutTest, FadesAndWiggleUseTheirCurves) {
    PuxRenderNode* node = newNode();
    node->setPosition(PuxPoint(4, 4));
    PuxMotor* out = node->fadeOut(0.5f);
    EXPECT_EQ(node->alpha(), 1);
    frames(15);
    EXPECT_NEAR(node->alpha(), 0.5f, 0.01f);
    frames(20);
    EXPECT_EQ(node->alpha(), 0);
    EXPECT_TRUE(out->finished);
    node->fadeIn(0.5f);
    EXPECT_EQ(node->alpha(), 0);
    frames(35);
    EXPECT_EQ(node->alpha(), 1);

    PuxMotor* wiggle = node->wiggle(3, 1);
    EXPECT_EQ(wiggle->easing, PuxEaseWiggle);
    EXPECT_EQ(wiggle->toPoint.x, 7);
    EXPECT_EQ(wiggle->toPoint.y, 7);
    frames(15);
    EXPECT_NEAR(node->position().x, 7, 1e-3f);
    EXPECT_NEAR(node->position().y, 4, 1e-3f);
}

// The parent is made with PuxNewKept and released at the end, while the pool holds the child.
// After removeAllChildren, only the parent's fade in is left of the three motors.
TEST_F(MotorShortcutTest, RemoveAllChildrenStopsTheChildrensMotors) {
    PuxRenderNode* parent = PuxNewKept<PuxRenderNode>();
    PuxRenderNode* child = newNode();
    parent->children = PuxNewKept<PuxList<PuxRenderNode*>>();
    parent->children->addObject(child);
    child->fadeOut(1);
    child->wiggle(2, 1);
    parent->fadeIn(1);
    parent->removeAllChildren();
    EXPECT_EQ(parent->children->count(), 0);
    ASSERT_EQ(manager->motors->count(), 1);
    EXPECT_EQ(manager->motors->head->object->target, parent);
    PuxRelease(parent);
}
