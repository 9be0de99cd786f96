// Screenshot steps on the recording device: the state walk and its refusals, the minimum target
// size, and a capture whose pass the recording renderer refuses, which completes without handing
// out the target's stale contents.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/scene/PuxScreenshot.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        PuxAutoreleasePoolPush();
        graphics = std::make_unique<PuxRecordingGraphicsFixture>();
        ASSERT_TRUE(graphics->ready);
        screenshot = PuxNewKept<PuxScreenshot>();
    }
    void TearDown() override {
        PuxRelease(screenshot);
        graphics.reset();
        PuxAutoreleasePoolPop();
    }

    std::unique_ptr<PuxRecordingGraphicsFixture> graphics;
    PuxScreenshot* screenshot = nullptr;
};

// A fresh capture is idle with an opaque black clear colour and no target, so every take call has
// nothing to hand out and gives null.
TEST_F(ScreenshotTest, StartsIdleWithTheBlackClearColour) {
    EXPECT_EQ(screenshot->state, PuxScreenshot::Idle);
    EXPECT_EQ(screenshot->clearColour.a, 1);
    EXPECT_EQ(screenshot->clearColour.r + screenshot->clearColour.g + screenshot->clearColour.b, 0);
    EXPECT_EQ(screenshot->target, nullptr);
    EXPECT_EQ(screenshot->takePNGData(true, false), nullptr);
    EXPECT_EQ(screenshot->takeImage(false), nullptr);
}

// The capture walks Idle, then Rendered, then ready and back to Idle over three update steps. A
// request made while it is Rendered returns false and leaves the state as it was.
TEST_F(ScreenshotTest, ARequestDuringACaptureIsRefusedAndDoesNotRestartIt) {
    ASSERT_TRUE(screenshot->request());
    int32_t drawn = 0;
    // Asked for 8 by 600, the target comes out 16 by 16, as the checks below show.
    screenshot->update(PuxPoint(8, 600), [&drawn] { drawn++; });
    EXPECT_EQ(screenshot->state, PuxScreenshot::Rendered);
    EXPECT_FALSE(screenshot->request());
    EXPECT_EQ(screenshot->state, PuxScreenshot::Rendered);
    ASSERT_NE(screenshot->target, nullptr);
    EXPECT_EQ(screenshot->target->renderTargetSize().x, 16);
    EXPECT_EQ(screenshot->target->renderTargetSize().y, 16);
    screenshot->update(PuxPoint(8, 600), [&drawn] { drawn++; });
    // One step after Rendered, the capture is still not ready. Only the third step from the
    // request sets ready and captured and returns it to Idle.
    EXPECT_FALSE(screenshot->ready);
    screenshot->update(PuxPoint(8, 600), [&drawn] { drawn++; });
    EXPECT_TRUE(screenshot->ready);
    EXPECT_TRUE(screenshot->captured);
    EXPECT_EQ(screenshot->state, PuxScreenshot::Idle);
    // An idle capture ignores further steps.
    screenshot->update(PuxPoint(8, 600), [&drawn] { drawn++; });
    // Once idle, a null callback passed to updateWithCallback is ignored as well.
    screenshot->updateWithCallback(PuxPoint(8, 600), nullptr);
    EXPECT_EQ(screenshot->state, PuxScreenshot::Idle);
    // Whether or not the first pass drew, the steps taken after Rendered and while idle must not
    // call the draw callback again.
    EXPECT_LE(drawn, 1);
}

// Scripted with (false, true), the recording renderer refuses the pass. The capture still runs its
// three steps to completion but marks passFailed.
TEST_F(ScreenshotTest, ACaptureWhosePassWasRefusedCompletesButHandsOutNothing) {
    QYTestGraphicsRendererScriptFailures(graphics->platformRenderer, false, true);
    ASSERT_TRUE(screenshot->request());
    int32_t drawn = 0;
    for (int32_t i = 0; i < 3; i++)
        screenshot->update(PuxPoint(64, 64), [&drawn] { drawn++; });
    // With the pass refused, the draw callback never runs.
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(screenshot->ready);
    EXPECT_TRUE(screenshot->captured);
    EXPECT_TRUE(screenshot->passFailed);
    // Taking PNG data from a failed capture gives null, and the take still ends the ready state.
    EXPECT_EQ(screenshot->takePNGData(true, false), nullptr);
    EXPECT_FALSE(screenshot->ready);
    EXPECT_EQ(screenshot->takeJPEGData(false), nullptr);
    EXPECT_EQ(screenshot->takeTexture(false), nullptr);
    EXPECT_EQ(screenshot->takeImage(false), nullptr);
    // The target survives the failed capture, so the next capture can reuse it.
    EXPECT_NE(screenshot->target, nullptr);

    // The next capture whose pass begins hands the target out again.
    QYTestGraphicsRendererScriptFailures(graphics->platformRenderer, false, false);
    ASSERT_TRUE(screenshot->request());
    for (int32_t i = 0; i < 3; i++)
        screenshot->update(PuxPoint(64, 64), [&drawn] { drawn++; });
    EXPECT_EQ(drawn, 1);
    EXPECT_FALSE(screenshot->passFailed);
    // Once a pass has begun and drawn, the kept target is handed out again as the very same
    // texture object.
    EXPECT_EQ(screenshot->takeTexture(false), screenshot->target);
}

TEST_F(ScreenshotTest, APassInsideAFrameHandsOutTheTargetAndReleaseResets) {
    PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
    ASSERT_TRUE(screenshot->request());
    int32_t drawn = 0;
    // The pass here runs inside a frame that the test opens itself, and the frame is closed before
    // readiness is checked.
    ASSERT_TRUE(renderer->beginFrame());
    screenshot->update(PuxPoint(32, 16), [&drawn] { drawn++; });
    renderer->endFrame();
    EXPECT_EQ(drawn, 1);
    EXPECT_FALSE(screenshot->passFailed);
    // Only the rendering step draws, so the later steps pass an empty callback.
    screenshot->update(PuxPoint(32, 16), {});
    screenshot->update(PuxPoint(32, 16), {});
    ASSERT_TRUE(screenshot->ready);
    PuxTexture2D* target = screenshot->target;
    EXPECT_EQ(screenshot->takeTexture(false), target);
    EXPECT_EQ(target->retainCount(), 2u); // the capture's and the pool's
    // Taking with true hands out the same texture, drops it from the capture and clears captured,
    // which resets the capture for the next request.
    EXPECT_EQ(screenshot->takeTexture(true), target);
    EXPECT_EQ(screenshot->target, nullptr);
    EXPECT_FALSE(screenshot->captured);
}

} // namespace
