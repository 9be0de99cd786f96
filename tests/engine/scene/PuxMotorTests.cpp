// Motors stepped by the event manager in frames of 1/60 s: node properties and values, delay,
// loops, repeats and ping-pong, Bezier curves and path chains, render-pass motors, and the
// motors that must end at once (no duration, no path, no node).
#include "tests/engine/scene/PuxMotorTestFixture.h"

#include <cmath>
#include <vector>

namespace {

// Float pi for the expected sine positions of the wiggle curve.
constexpr float Pi = 3.1415927f;

class MotorTest : public MotorTestFixture {
protected:
    // Steps until the motor finished (at most `limit` frames); returns the frames it took.
    int32_t framesUntilFinished(PuxMotor* motor, int32_t limit = 1000) {
        // The limit keeps a motor that never finishes from hanging the test. The count returned is
        // the number of frames stepped, whether the motor finished or not.
        int32_t count = 0;
        while (!motor->finished && count < limit) {
            manager->update(Frame);
            count++;
        }
        return count;
    }
};

// The end point is the start plus the amount, 10 + 5 = 15. The node follows x = 10 + 5 sin(2 pi t)
// and y = 10 + 5 sin(4 pi t) for the motor's time t. At frame 15, t = 0.25 and the node stands at
// (15, 10); at frame 45, t = 0.75 and it stands at (5, 10). At t = 1 both sines are back to 0, the
// manager drops the motor and the motor lets go of its target.
TEST_F(MotorTest, WigglePositionDrawsAFigureEightAroundTheStart) {
    PuxRenderNode* node = newNode();
    PuxMotor* motor = PuxMotor::positionMotor(PuxEaseWiggle, 1, node, PuxPoint(10, 10), PuxPoint(5, 5));
    EXPECT_FLOAT_EQ(motor->toPoint.x, 15);
    for (int32_t frame = 1; frame <= 45; frame++) {
        manager->update(Frame);
        const float t = motor->time;
        ASSERT_NEAR(node->position().x, 10 + 5 * std::sin(2 * Pi * t), 1e-4f) << frame;
        ASSERT_NEAR(node->position().y, 10 + 5 * std::sin(4 * Pi * t), 1e-4f) << frame;
        if (frame == 15) {
            EXPECT_NEAR(node->position().x, 15, 1e-3f);
            EXPECT_NEAR(node->position().y, 10, 1e-3f);
        }
    }
    EXPECT_NEAR(node->position().x, 5, 1e-3f);
    EXPECT_NEAR(node->position().y, 10, 1e-3f);
    framesUntilFinished(motor);
    EXPECT_EQ(motor->time, 1.0f);
    EXPECT_NEAR(node->position().x, 10, 1e-4f);
    EXPECT_NEAR(node->position().y, 10, 1e-4f);
    EXPECT_EQ(manager->motors->count(), 0);
    EXPECT_EQ(motor->target, nullptr);
}

// The start alpha 0.2 is set at once and held through the 1 s delay, so 55 frames leave the time
// at 0. After 120 frames (2 s), one second has moved the 2 s motor halfway: alpha is 0.2 + 0.8 *
// 0.5 = 0.6, and about 60 frames remain.
TEST_F(MotorTest, DelayKeepsTheStartValueThenTheMotorMoves) {
    PuxRenderNode* node = newNode();
    PuxMotor* motor = PuxMotor::alphaMotor(PuxEaseLinear, 2, node, 0.2f, 1);
    motor->delay = 1;
    EXPECT_FLOAT_EQ(node->alpha(), 0.2f);
    frames(55);
    EXPECT_FLOAT_EQ(node->alpha(), 0.2f);
    EXPECT_EQ(motor->time, 0);
    frames(65);
    // Two seconds in: one waited, one of the two moved.
    EXPECT_NEAR(motor->time, 0.5f, 0.01f);
    EXPECT_NEAR(node->alpha(), 0.6f, 0.01f);
    EXPECT_NEAR(static_cast<float>(framesUntilFinished(motor)), 60, 2);
    EXPECT_FLOAT_EQ(node->alpha(), 1);
}

// A step of 0.2 s spends 0.2 of the 0.25 s delay and returns false with the time untouched. The
// next 0.2 s spends the last 0.05 of the delay. The 0.15 left over becomes the time of the 1 s
// motor, replacing 0.7 rather than adding to it.
TEST_F(MotorTest, TheTimeLeftAfterTheDelayReplacesTheOldTime) {
    PuxMotor* motor = PuxNew<PuxMotor>()->initValue(
        PuxEaseLinear, 1, 0, 10, [](float) {}, nullptr);
    motor->time = 0.7f;
    motor->delay = 0.25f;
    EXPECT_FALSE(motor->step(0.2f));
    EXPECT_FLOAT_EQ(motor->time, 0.7f);
    motor->step(0.2f);
    EXPECT_EQ(motor->delay, 0);
    EXPECT_NEAR(motor->time, 0.15f, 1e-6f);
}

// Setting a repeat count turns on loop. Three passes of 0.5 s take 1.5 s, about 90 frames. The
// count falls to 0, the last value is the end value 1, and the values drop back only twice, once
// between each pair of passes.
TEST_F(MotorTest, RepeatCountEndsALoopAtTheEndOfItsLastPass) {
    std::vector<float> values;
    PuxMotor* motor = PuxMotor::valueMotor(
        PuxEaseLinear, 0.5f, 0, 1, [&values](float v) { values.push_back(v); }, nullptr);
    motor->setRepeatCount(3);
    EXPECT_TRUE(motor->loop);
    EXPECT_EQ(motor->repeatCount(), 3);
    const int32_t taken = framesUntilFinished(motor);
    EXPECT_NEAR(static_cast<float>(taken), 90, 2);
    EXPECT_EQ(motor->time, 1.0f);
    EXPECT_EQ(motor->repeatCount(), 0);
    EXPECT_EQ(values.back(), 1.0f);
    int32_t wraps = 0;
    for (size_t i = 1; i < values.size(); i++)
        wraps += values[i] < values[i - 1] ? 1 : 0;
    EXPECT_EQ(wraps, 2);
}

// A loop without a repeat count runs all 600 frames without finishing or calling its finish
// function, and its time wraps inside [0, 1).
TEST_F(MotorTest, LoopWithoutRepeatsWrapsForEver) {
    int32_t finishes = 0;
    PuxMotor* motor = PuxMotor::valueMotor(
        PuxEaseLinear, 0.25f, 0, 1, [](float) {}, [&finishes] { finishes++; });
    motor->setLoop(true);
    frames(600);
    EXPECT_FALSE(motor->finished);
    EXPECT_EQ(finishes, 0);
    EXPECT_GE(motor->time, 0);
    EXPECT_LT(motor->time, 1);
}

// Each sweep reaches its end exactly, so values equal to 10 or 0 mark the turns, and no value
// falls outside the range.
TEST_F(MotorTest, PingPongSwingsBetweenTheTwoValuesForEver) {
    std::vector<float> values;
    PuxMotor* motor = PuxMotor::valueMotor(
        PuxEaseLinear, 0.5f, 0, 10, [&values](float v) { values.push_back(v); }, nullptr);
    motor->setPingPong(1);
    frames(600);
    EXPECT_FALSE(motor->finished);
    EXPECT_EQ(manager->motors->count(), 1);
    int32_t tops = 0;
    int32_t bottoms = 0;
    for (float v : values) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 10);
        tops += v == 10 ? 1 : 0;
        bottoms += v == 0 ? 1 : 0;
    }
    // Ten seconds of half-second sweeps: about ten turns at each end.
    EXPECT_GE(tops, 9);
    EXPECT_GE(bottoms, 9);
}

// With a repeat count of 2, the ping-pong makes three 0.5 s sweeps (forward, back and forward) in
// about 90 frames. It ends going forward (direction 0) at time 1 with the value 10.
TEST_F(MotorTest, PingPongWithRepeatsRunsForwardOnceMoreAndEndsAtTheEnd) {
    float last = -1;
    PuxMotor* motor = PuxMotor::valueMotor(
        PuxEaseLinear, 0.5f, 0, 10, [&last](float v) { last = v; }, nullptr);
    motor->setRepeatCount(2);
    motor->setPingPong(1);
    const int32_t taken = framesUntilFinished(motor);
    EXPECT_NEAR(static_cast<float>(taken), 90, 2);
    EXPECT_EQ(motor->time, 1.0f);
    EXPECT_EQ(motor->direction, 0);
    EXPECT_EQ(last, 10.0f);
}

// initBezier picks the Bezier path easing. After half the second the node is at (10.5, 10.5), near
// the middle point (10, 10). The second half-second step finishes the motor, returns true and
// leaves the node at (20.5, 0.5).
TEST_F(MotorTest, BezierMotorPassesNearItsMiddlePoint) {
    PuxRenderNode* node = newNode();
    PuxMotor* motor =
        PuxNew<PuxMotor>()->initBezier(1, node, PuxPoint(0, 0), PuxPoint(10, 10), PuxPoint(20, 0));
    EXPECT_EQ(motor->easing, PuxEaseBezierPath);
    EXPECT_EQ(node->position().x, 0);
    motor->step(0.5f);
    EXPECT_NEAR(node->position().x, 10.5f, 1e-4f);
    EXPECT_NEAR(node->position().y, 10.5f, 1e-4f);
    EXPECT_TRUE(motor->step(0.5f));
    EXPECT_NEAR(node->position().x, 20.5f, 1e-4f);
    EXPECT_NEAR(node->position().y, 0.5f, 1e-4f);
}

// The path starts by placing the node on its first point, (0, 0), not the (-5, -5) it stood on.
// The polyline is 20 units long over 2 s, so it moves 10 units a second on every segment. Thirty
// frames put the node at (5, 0), 60 at the corner (10, 0), and 120 near (10, 10).
TEST_F(MotorTest, PathWalksItsPolylineAtConstantSpeed) {
    PuxRenderNode* node = newNode();
    node->setPosition(PuxPoint(-5, -5));
    const PuxPoint points[] = {{0, 0}, {10, 0}, {10, 10}};
    PuxMotor* head = PuxMotor::pathMotor(PuxEaseLinear, 2, node, points);
    EXPECT_EQ(node->position().x, 0);
    EXPECT_EQ(node->position().y, 0);
    frames(30);
    EXPECT_NEAR(node->position().x, 5, 0.3f);
    EXPECT_NEAR(node->position().y, 0, 1e-4f);
    frames(30);
    EXPECT_NEAR(node->position().x, 10, 0.3f);
    EXPECT_NEAR(node->position().y, 0, 0.3f);
    frames(60);
    EXPECT_NEAR(node->position().x, 10, 1e-4f);
    EXPECT_NEAR(node->position().y, 10, 0.3f);
    // Three more frames let the float steps reach the end exactly. The head finishes, and no
    // segment is left in the manager.
    frames(3);
    EXPECT_EQ(node->position().y, 10);
    EXPECT_TRUE(head->finished);
    EXPECT_EQ(manager->motors->count(), 0);
}

// Seven motors have nothing to do: zero duration with loop, zero duration with ping-pong, negative
// duration with repeats, an empty path, a one-point path, an alpha motor without a node, and a
// path of coincident points. Each finishes on the first frame and calls its finish function once,
// seven calls in all, and later frames add none.
TEST_F(MotorTest, MotorsWithoutAWayToGoFinishAtTheirFirstStep) {
    PuxRenderNode* node = newNode();
    const PuxPoint one[] = {{7, 8}};
    int32_t finishes = 0;
    auto count = [&finishes] { finishes++; };

    PuxMotor* looping = PuxMotor::valueMotor(
        PuxEaseLinear, 0, 0, 5, [](float) {}, count);
    looping->setLoop(true);
    PuxMotor* swinging = PuxMotor::valueMotor(
        PuxEaseLinear, 0, 0, 5, [](float) {}, count);
    swinging->setPingPong(1);
    PuxMotor* negative = PuxMotor::valueMotor(
        PuxEaseLinear, -1, 0, 5, [](float) {}, count);
    negative->setRepeatCount(4);
    PuxMotor::pathMotor(PuxEaseLinear, 1, node, std::span<const PuxPoint>())->setOnFinish(count);
    // The one-point path puts the node on (7, 8) at once.
    PuxMotor::pathMotor(PuxEaseLinear, 1, node, one)->setOnFinish(count);
    PuxMotor::alphaMotor(PuxEaseLinear, 1, nullptr, 0, 1)->setOnFinish(count);
    // A path whose points all coincide has no length and no speed.
    const PuxPoint same[] = {{3, 3}, {3, 3}};
    // A separate node keeps this path from moving the node that the one-point path placed.
    PuxMotor::pathMotor(PuxEaseLinear, 1, newNode(), same)->setOnFinish(count);

    EXPECT_EQ(node->position().x, 7);
    EXPECT_EQ(node->position().y, 8);
    frames(1);
    EXPECT_EQ(finishes, 7);
    EXPECT_EQ(manager->motors->count(), 0);
    // The zero-duration loop ends at time 1 instead of wrapping.
    EXPECT_EQ(looping->time, 1.0f);
    frames(5);
    EXPECT_EQ(finishes, 7);
}

// Halfway through, ease-out quad gives 1 - 0.5 * 0.5 = 0.75, so the point is (0 + 100 * 0.75, 10 +
// 10 * 0.75) = (75, 17.5). Ease-in quad gives 0.5 * 0.5 = 0.25, so red is 4 * 0.25 = 1 and alpha
// is 16 * 0.25 = 4.
TEST_F(MotorTest, ValueMotorsHandTheirEasedValuesToTheirFunctions) {
    PuxPoint point{-1, -1};
    PuxColor color{-1, -1, -1, -1};
    PuxMotor* points = PuxNew<PuxMotor>()->initPointValue(
        PuxEaseOutQuad, 1, PuxPoint(0, 10), PuxPoint(100, 20), [&point](PuxPoint p) { point = p; });
    PuxMotor* colors = PuxNew<PuxMotor>()->initFloat4Value(
        PuxEaseInQuad, 1, PuxColor{0, 0, 0, 0}, PuxColor{4, 8, 12, 16}, [&color](PuxColor c) { color = c; });
    points->step(0.5f);
    colors->step(0.5f);
    EXPECT_FLOAT_EQ(point.x, 75);
    EXPECT_FLOAT_EQ(point.y, 17.5f);
    EXPECT_FLOAT_EQ(color.r, 1);
    EXPECT_FLOAT_EQ(color.a, 4);
    EXPECT_EQ(points->motorProperty, PuxMotorPropertyPoint);
    EXPECT_EQ(colors->motorProperty, PuxMotorPropertyFloat4);
}

// Each node motor writes its start value when it is made. Forty frames pass the 30 of 0.5 s,
// leaving the end values, the scale set on both axes, and no motors.
TEST_F(MotorTest, NodeMotorsSetTheirStartAtOnceAndTheirEndLast) {
    PuxRenderNode* node = newNode();
    PuxMotor::colorMotor(PuxEaseLinear, 0.5f, node, PuxColor{1, 0, 0, 1}, PuxColor{0, 1, 0, 0.5f});
    PuxMotor::scaleMotor(PuxEaseLinear, 0.5f, node, 2, 3);
    PuxMotor::rotationMotor(PuxEaseLinear, 0.5f, node, 90, 45);
    EXPECT_EQ(node->color().r, 1);
    EXPECT_EQ(node->scale(), 2);
    EXPECT_EQ(node->rotation(), 90);
    frames(40);
    EXPECT_EQ(node->color().g, 1);
    EXPECT_EQ(node->color().a, 0.5f);
    EXPECT_EQ(node->scaleX(), 3);
    EXPECT_EQ(node->scaleY(), 3);
    EXPECT_EQ(node->rotation(), 45);
    EXPECT_EQ(manager->motors->count(), 0);
}

// propertyMotor with duration 0.5, order 7 and pass 2 adds one render object in pass 2 at order 7.
// The object stays after 20 frames and is gone after 40, since the motor ends at 30.
TEST_F(MotorTest, RenderPassMotorKeepsItsNodeInThePassWhileItRuns) {
    PuxRenderNode* node = newNode();
    PuxMotor::propertyMotor(0.5f, node, 7, 2);
    ASSERT_EQ(manager->renderObjects->count(), 1);
    EXPECT_EQ(manager->renderObjects->head->object->pass, 2);
    EXPECT_EQ(manager->renderObjects->head->object->order, 7);
    frames(20);
    EXPECT_EQ(manager->renderObjects->count(), 1);
    frames(20);
    EXPECT_EQ(manager->renderObjects->count(), 0);

    // Stopped early, the motor takes the node out of the pass as it goes.
    PuxMotor::propertyMotor(5, node, 7, 2);
    EXPECT_EQ(manager->renderObjects->count(), 1);
    // The pass entry is gone once the autorelease pool is drained after the node's motors are
    // removed.
    manager->removeMotorsOfNode(node);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(manager->renderObjects->count(), 0);
}

// The motor is kept with one reference, and its finish function releases it, nulling the captured
// pointer through PuxRelease's result. step still returns true and the call completes, so step
// keeps the motor alive across the finish function. The call goes through a copy of the pointer
// because the captured one is null by then.
TEST_F(MotorTest, FinishKeepsTheMotorAliveWhileOnFinishDropsTheLastReference) {
    // As a script slot does: the one holder lets go in the finish function.
    PuxMotor* motor = PuxNewKept<PuxMotor>();
    bool ran = false;
    motor->initValue(
        PuxEaseLinear, 0.1f, 0, 1, [](float) {},
        [&motor, &ran] {
            motor = PuxRelease(motor);
            ran = true;
        });
    PuxMotor* stepped = motor;
    EXPECT_TRUE(stepped->step(0.2f));
    EXPECT_TRUE(ran);
    EXPECT_EQ(motor, nullptr);
}

// Four points make three segments chained through next, and stopMotors runs before any frame.
TEST_F(MotorTest, StoppingAPathBeforeItStartsReleasesItsWholeChain) {
    // LeakSanitizer reports the segments if the head drops them.
    PuxRenderNode* node = newNode();
    const PuxPoint points[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    PuxMotor* head = PuxMotor::pathMotor(PuxEaseLinear, 3, node, points);
    ASSERT_NE(head->next, nullptr);
    ASSERT_NE(head->next->next, nullptr);
    node->stopMotors();
    EXPECT_EQ(manager->motors->count(), 0);
}

} // namespace
