// Window points as design points through the screen metrics' display rectangle, and the input
// questions that an application without controllers answers.
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxGraphicsServices.h"

#include <gtest/gtest.h>

namespace {

// Each test installs this fixture's metrics as the global screen metrics, and TearDown clears them
// so no later code reaches the fixture's object after it is gone.
class WindowToDesignPointTest : public ::testing::Test {
protected:
    void SetUp() override { PuxSetScreenMetrics(&metrics); }
    void TearDown() override { PuxSetScreenMetrics(nullptr); }

    PuxRecordingScreenMetrics metrics;
};

void ExpectPoint(PuxPoint actual, float x, float y) {
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
}

TEST_F(WindowToDesignPointTest, PillarBarsMapTheDisplayCornersToTheDesignCorners) {
    metrics.window = PuxPoint(2560, 1080);
    metrics.design = PuxPoint(1280, 720);
    // The display is 1920 by 1080 window pixels for a 1280 by 720 design, so 1.5 window pixels
    // make one design unit on each axis.
    metrics.display = PuxRect{PuxPoint(320, 0), PuxPoint(2240, 1080)};
    // With flip the window's y is measured from the top.
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(320, 1080), true), 0, 0);
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(2240, 0), true), 1280, 720);
    // Window y 270 / 1.5 = 180, and flip turns it into 720 − 180 = 540; x (1280 − 320) / 1.5 =
    // 640.
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(1280, 270), true), 640, 540);
    // Without flip the y of 180 is kept.
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(1280, 270), false), 640, 180);
    // Points on the bars lie outside the design area.
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(0, 1080), true), -213.33333f, 0);
}

// The 960-high display sits between 32-pixel bars, so the scale is 1 and window y 992 flipped
// becomes design y 0.
TEST_F(WindowToDesignPointTest, LetterBoxBarsAboveAndBelow) {
    metrics.window = PuxPoint(1280, 1024);
    metrics.design = PuxPoint(1280, 960);
    metrics.display = PuxRect{PuxPoint(0, 32), PuxPoint(1280, 992)};
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(0, 992), true), 0, 0);
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(1280, 32), true), 1280, 960);
}

TEST_F(WindowToDesignPointTest, WithoutADisplayRectangleTheWholeWindowIsShown) {
    metrics.window = PuxPoint(640, 360);
    metrics.design = PuxPoint(1280, 720);
    // displayRect falls back to the whole 640 by 360 window, which is half the design size: 320 /
    // 0.5 = 640, and 90 / 0.5 = 180, flipped to 720 − 180 = 540.
    ExpectPoint(PuxWindowToDesignPoint(PuxPoint(320, 90), true), 640, 540);
    PuxRect display = metrics.displayRect();
    ExpectPoint(display.origin, 0, 0);
    ExpectPoint(display.corner, 640, 360);
}

TEST_F(WindowToDesignPointTest, AnEmptyDisplayRectangleGivesTheOriginInsteadOfDividingByZero) {
    metrics.design = PuxPoint(1280, 720);
    // No window size is set here, so the display rectangle has zero size.
    const PuxPoint point = PuxWindowToDesignPoint(PuxPoint(100, 100), true);
    ExpectPoint(point, 0, 0);
}

// The running app reports every input id as up and every stick at the origin, and its rumble calls
// only have to return.
TEST(PuxAppInterfaceInput, TheDefaultApplicationHoldsNothingAndDoesNotRumble) {
    PuxAppInterface* app = PuxRunningApp();
    EXPECT_FALSE(app->isInputDown(1));
    EXPECT_FALSE(app->isInputDown(16400));
    ExpectPoint(app->stickPosition(1), 0, 0);
    app->playRumble(0, 1, 0.5f);
    app->enableRumble(0, true);
}

} // namespace
