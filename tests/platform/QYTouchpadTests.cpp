// The touchpad's numbering (restarting at 1 once empty), replacement on a repeated begin, the
// answers for unknown identifiers, and the two list queries the window procedure and the console
// use; touches handed out are private copies.
#include "platform/QYTouch.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZCopying.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TouchpadTest : public ::testing::Test {
protected:
    // The pool is pushed before the touchpad is made and popped after it is released, so objects
    // autoreleased during a test are drained in TearDown.
    void SetUp() override {
        KZPushAutoreleasePool();
        touchpad = static_cast<QYTouchpad*>(KZInit(KZAlloc(QYTouchpadClass(), 0)));
    }
    void TearDown() override {
        KZRelease(touchpad);
        KZPopAutoreleasePool();
    }
    void begin(uint64_t identifier, float x = 0, float y = 0) {
        // An ASSERT inside a helper ends only the helper, not the calling test.
        ASSERT_TRUE(QYTouchpadBeginTouch(touchpad, identifier, Vector2{x, y}));
    }
    // Answers -1 for identifiers the touchpad does not hold.
    int32_t number(uint64_t identifier) { return QYTouchpadGetTouchNumber(touchpad, identifier); }

    QYTouchpad* touchpad = nullptr;
};

TEST_F(TouchpadTest, NumbersCountUpAndRestartOnlyOnceTheTouchpadIsEmpty) {
    begin(100);
    begin(200);
    EXPECT_EQ(number(100), 1);
    EXPECT_EQ(number(200), 2);
    EXPECT_TRUE(QYTouchpadEndTouch(touchpad, 100));
    EXPECT_TRUE(QYTouchpadCancelTouch(touchpad, 200));
    begin(300);
    // Both earlier touches have ended, so the touchpad is empty and numbering restarts at 1.
    EXPECT_EQ(number(300), 1);

    // While another touch is down the count goes on.
    begin(400);
    EXPECT_TRUE(QYTouchpadEndTouch(touchpad, 300));
    // 400 is still down, so numbering goes on and 500 gets 3 rather than 1.
    begin(500);
    EXPECT_EQ(number(400), 2);
    EXPECT_EQ(number(500), 3);
    EXPECT_EQ(QYTouchpadGetCount(touchpad), 2);
}

TEST_F(TouchpadTest, ARepeatedBeginReplacesTheTouch) {
    begin(7, 0.5f, 0.5f);
    begin(7, -0.25f, 0.75f);
    EXPECT_EQ(QYTouchpadGetCount(touchpad), 1);
    EXPECT_EQ(number(7), 1); // it was the only touch, so the touchpad was empty again
    const Vector2 location = QYTouchpadGetLocation(touchpad, 7);
    EXPECT_FLOAT_EQ(location.x, -0.25f);
    EXPECT_FLOAT_EQ(location.y, 0.75f);

    begin(8);
    begin(7);
    // 8 took number 2 while 7 was down, so 7's replacement gets 3.
    EXPECT_EQ(number(7), 3);
    EXPECT_EQ(QYTouchpadGetIDAtIndex(touchpad, 0), 8u); // the replacement goes to the end
    EXPECT_EQ(QYTouchpadGetIDAtIndex(touchpad, 1), 7u);
    // An index past the end or below zero answers 0.
    EXPECT_EQ(QYTouchpadGetIDAtIndex(touchpad, 2), 0u);
    EXPECT_EQ(QYTouchpadGetIDAtIndex(touchpad, -1), 0u);
}

TEST_F(TouchpadTest, MovesKeepThePreviousLocation) {
    begin(1, 0.1f, 0.2f);
    // Right after a begin, the previous location equals the start location.
    Vector2 previous = QYTouchpadGetPreviousLocation(touchpad, 1);
    EXPECT_FLOAT_EQ(previous.x, 0.1f);
    EXPECT_FLOAT_EQ(previous.y, 0.2f);
    EXPECT_TRUE(QYTouchpadMoveTouch(touchpad, 1, Vector2{0.3f, 0.4f}));
    EXPECT_TRUE(QYTouchpadMoveTouch(touchpad, 1, Vector2{0.5f, 0.6f}));
    // After two moves, previous holds the first move's location.
    previous = QYTouchpadGetPreviousLocation(touchpad, 1);
    const Vector2 location = QYTouchpadGetLocation(touchpad, 1);
    EXPECT_FLOAT_EQ(previous.x, 0.3f);
    EXPECT_FLOAT_EQ(previous.y, 0.4f);
    EXPECT_FLOAT_EQ(location.x, 0.5f);
    EXPECT_FLOAT_EQ(location.y, 0.6f);
}

TEST_F(TouchpadTest, UnknownIdentifiersChangeNothing) {
    begin(1, 0.5f, 0.5f);
    EXPECT_FALSE(QYTouchpadMoveTouch(touchpad, 2, Vector2{1, 1}));
    EXPECT_FALSE(QYTouchpadEndTouch(touchpad, 2));
    EXPECT_FALSE(QYTouchpadCancelTouch(touchpad, 2));
    EXPECT_FALSE(QYTouchpadHasTouch(touchpad, 2));
    EXPECT_EQ(number(2), -1);
    const Vector2 location = QYTouchpadGetLocation(touchpad, 2);
    EXPECT_EQ(location.x, 0.0f);
    EXPECT_EQ(location.y, 0.0f);
    // Unknown identifiers produce no copy, and touch 1 stays as it was.
    EXPECT_EQ(QYTouchpadCopyTouch(touchpad, 2), nullptr);
    EXPECT_EQ(QYTouchpadGetCount(touchpad), 1);
    EXPECT_TRUE(QYTouchpadHasTouch(touchpad, 1));
    EXPECT_FLOAT_EQ(QYTouchpadGetLocation(touchpad, 1).x, 0.5f);
}

TEST_F(TouchpadTest, MissingTouchesAreThoseTheMessageDidNotCarry) {
    begin(10);
    begin(20);
    begin(30);
    std::vector<uint64_t> missing(3);

    // With nothing carried, every held touch is missing; the output buffer must have room for all
    // of them.
    EXPECT_EQ(QYTouchpadGetMissingTouches(touchpad, nullptr, 0, missing.data()), 3);
    EXPECT_EQ(missing, (std::vector<uint64_t>{10, 20, 30}));

    const uint64_t carried[] = {30, 99, 10};
    // 99 is not held and is skipped; only 20 was absent from the message.
    ASSERT_EQ(QYTouchpadGetMissingTouches(touchpad, carried, 3, missing.data()), 1);
    EXPECT_EQ(missing[0], 20u);
}

TEST_F(TouchpadTest, CopyTouchesListsTheTouchesInArrayOrder) {
    begin(10);
    begin(20);
    const uint64_t wanted[] = {20, 99, 10};
    // The list follows the order of `wanted`, not the touchpad's order, and skips 99.
    void* list = QYTouchpadCopyTouches(touchpad, wanted, 3);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(KZListGetCount(list), 2);
    EXPECT_EQ(QYTouchGetID(static_cast<QYTouch*>(KZListGetObjectAtIndex(list, 0))), 20u);
    EXPECT_EQ(QYTouchGetID(static_cast<QYTouch*>(KZListGetObjectAtIndex(list, 1))), 10u);
    // A count of zero answers nullptr rather than an empty list.
    EXPECT_EQ(QYTouchpadCopyTouches(touchpad, wanted, 0), nullptr);

    // The list holds its touches past their end.
    EXPECT_TRUE(QYTouchpadEndTouch(touchpad, 20));
    EXPECT_EQ(QYTouchGetID(static_cast<QYTouch*>(KZListGetObjectAtIndex(list, 0))), 20u);
}

TEST_F(TouchpadTest, CopiesArePrivateToTheirCaller) {
    begin(5, 0.25f, -0.5f);
    QYTouch* copy = QYTouchpadCopyTouch(touchpad, 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(KZIsMemberOfClass(copy, QYTouchClass()));
    EXPECT_EQ(QYTouchGetID(copy), 5u);
    // 5 was the only touch, so its number is 1.
    EXPECT_EQ(copy->number, 1u);
    EXPECT_TRUE(QYTouchpadMoveTouch(touchpad, 5, Vector2{1, 1}));
    // Moving the touch afterwards leaves the copy's location and previous location unchanged.
    EXPECT_FLOAT_EQ(QYTouchGetLocation(copy).x, 0.25f);
    EXPECT_FLOAT_EQ(QYTouchGetPreviousLocation(copy).y, -0.5f);

    // Both Copying slots make a new touch.
    auto* copied = static_cast<QYTouch*>(KZCopy(copy));
    auto* mutableCopied = static_cast<QYTouch*>(KZMutableCopy(copy));
    EXPECT_NE(copied, copy);
    EXPECT_NE(mutableCopied, copy);
    EXPECT_EQ(QYTouchGetID(copied), 5u);
    EXPECT_EQ(QYTouchGetID(mutableCopied), 5u);
    // Both copies come back owned and are released here.
    KZRelease(copied);
    KZRelease(mutableCopied);
}

TEST(TouchpadNull, ANullTouchpadAnswersNeutrally) {
    uint64_t missing = 7;
    // Every query on a null touchpad or touch answers false, -1, 0 or nullptr; the two calls that
    // return nothing simply do nothing.
    EXPECT_FALSE(QYTouchpadBeginTouch(nullptr, 1, Vector2{0, 0}));
    EXPECT_FALSE(QYTouchpadMoveTouch(nullptr, 1, Vector2{0, 0}));
    EXPECT_FALSE(QYTouchpadEndTouch(nullptr, 1));
    EXPECT_FALSE(QYTouchpadHasTouch(nullptr, 1));
    EXPECT_EQ(QYTouchpadGetTouchNumber(nullptr, 1), -1);
    EXPECT_EQ(QYTouchpadGetCount(nullptr), 0);
    EXPECT_EQ(QYTouchpadCopyTouch(nullptr, 1), nullptr);
    EXPECT_EQ(QYTouchpadCopyTouches(nullptr, &missing, 1), nullptr);
    EXPECT_EQ(QYTouchpadGetMissingTouches(nullptr, nullptr, 0, &missing), 0);
    EXPECT_EQ(QYTouchGetID(nullptr), 0u);
    EXPECT_EQ(QYTouchCopy(nullptr), nullptr);
    QYTouchpadSnapshot(nullptr);
    QYTouchpadReset(nullptr);
}

} // namespace
