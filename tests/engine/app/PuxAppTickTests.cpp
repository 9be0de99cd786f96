// The frame tick on the virtual clock: the capped frame time and the one global clock, the rates,
// the start-up line, drawing with and without a scene on the recording device, the statistics of
// frames that could not begin, the two task queues and the fatal state.
#include "PuxAppTestFixture.h"

#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxMachine.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphics.h"
#include "platform/QYConsole.h"
#include "platform/graphics/QYRenderer.h"
#include "runtime/KZObject.h"
#include "runtime/KZThread.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using PuxAppTickTest = PuxAppTest;

int appTickOccurrences(const std::string& text, const std::string& piece) {
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Two seconds on the virtual clock reach the app and the scene as 0.25, so the frame time is
// expected to be capped there, and the global clock and the app's total time advance by the capped
// value, not by the real two seconds.
TEST_F(PuxAppTickTest, ALongFrameReachesEveryConsumerCappedAndAdvancesTheGlobalClockByIt) {
    PuxRecordingScene* scene = runScene();
    advance(2.0);
    app->frameUpdate();
    // The app records each frame time it is handed; one tick gives exactly one entry.
    EXPECT_EQ(app->updates, std::vector<float>{0.25f});
    EXPECT_NE(std::find(scene->calls.begin(), scene->calls.end(), "update 0.25"), scene->calls.end());
    EXPECT_EQ(PuxGlobalTime, 0.25);
    EXPECT_EQ(PuxAppTotalTime, 0.25);
    advance(0.1);
    app->frameUpdate();
    // The expected value rounds 0.35 through float, so the global clock is expected to keep float
    // precision rather than the exact double sum of the two frames.
    EXPECT_EQ(PuxGlobalTime, double(float(0.1 + 0.25)));
}

// A frame of 0.5 ms still counts as an update, as the two recorded updates show, but the fps and
// the smoothed rate keep the values from the 0.1 s frame, which gave 1 / 0.1 = 10.
TEST_F(PuxAppTickTest, FramesOfAMillisecondOrLessLeaveTheRatesAlone) {
    advance(0.1);
    app->frameUpdate();
    const double fps = app->fps;
    const double smoothed = app->smoothedFps;
    EXPECT_NEAR(fps, 10.0, 1e-9);
    advance(0.0005);
    app->frameUpdate();
    EXPECT_EQ(app->fps, fps);
    EXPECT_EQ(app->smoothedFps, smoothed);
    EXPECT_EQ(app->updates.size(), 2u);
}

TEST_F(PuxAppTickTest, OneSixtiethOfASecondFromZeroGivesTheRateAndItsSmoothedShare) {
    // Starting the smoothed rate at zero leaves only the new frame's share in it: 0 * 0.95 + fps *
    // (1 - 0.95).
    app->smoothedFps = 0;
    Win32AdvanceVirtualPerformanceCounter(16666667); // 1/60 s to the nearest nanosecond
    app->frameUpdate();
    EXPECT_NEAR(app->fps, 60.0, 1e-4);
    // The new value's weight is 1 - 0.95 in double precision, not 0.05.
    EXPECT_EQ(app->smoothedFps, app->fps * 0.050000000000000044);
}

// Debug logging must be on for the start-up line to reach stderr. After 1.5 s of virtual time, two
// ticks are expected to print it once, formatted to two decimals, while the frame count still
// reaches 2.
TEST_F(PuxAppTickTest, TheStartUpTimeIsLoggedOnceAfterTheFirstTickEvenWithoutDrawing) {
    PuxLogSetDebugEnabled(true);
    advance(1.5);
    ::testing::internal::CaptureStderr();
    app->frameUpdate();
    app->frameUpdate();
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(appTickOccurrences(output, "Startup Time: "), 1) << output;
    EXPECT_NE(output.find("Startup Time: 1.50s"), std::string::npos) << output;
    EXPECT_EQ(app->frameCount, 2u);
}

// No scene is running, so the recording device must see no beginFrame, yet the main-thread task
// and the after-frame task still run, in that order.
TEST_F(PuxAppTickTest, WithoutARunningSceneNothingIsDrawnButBothQueuesDrain) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    graphics.clearTrace();
    std::vector<std::string> ran;
    app->runOnMainThread([&] { ran.push_back("start"); });
    app->runAfterFrame([&] { ran.push_back("end"); });
    advance(0.02);
    app->frameUpdate();
    EXPECT_EQ(ran, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(graphics.trace().find("beginFrame"), std::string::npos) << graphics.trace();
}

// A pushed and translated matrix is left on the stack before the tick; the scene's render call
// reports depth 0 and identity, so the tick is expected to reset the stack before it renders.
TEST_F(PuxAppTickTest, ASceneThatCanDrawIsRenderedInsideAFrameFromAResetMatrixStack) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    PuxRecordingScene* scene = runScene();
    scene->drawAnswer = true;
    std::string traceAtRender;
    // The trace is copied while render runs, which shows render falling after beginFrame and
    // before endFrame.
    scene->onRender = [&] { traceAtRender = graphics.trace(); };
    PuxMatrixStackReset();
    PuxMatrixStackPush();
    PuxMatrixTranslate(5, 7);
    graphics.clearTrace();
    advance(0.02);
    app->frameUpdate();

    EXPECT_NE(std::find(scene->calls.begin(), scene->calls.end(), "render depth=0 identity=1"),
              scene->calls.end());
    EXPECT_NE(traceAtRender.find("beginFrame"), std::string::npos) << traceAtRender;
    EXPECT_EQ(traceAtRender.find("endFrame"), std::string::npos) << traceAtRender;
    EXPECT_NE(graphics.trace().find("endFrame"), std::string::npos) << graphics.trace();
}

// Each case sets the overlay console's visibility and page and checks the statistics mode the
// platform renderer receives: hidden gives 0, visible on page 1 gives 2, visible on page 3 gives
// 1.
TEST_F(PuxAppTickTest, TheOverlayConsoleChoosesTheStatisticsLevelAndFailedFramesStillPublish) {
    PuxRecordingGraphicsFixture graphics;
    ASSERT_TRUE(graphics.ready);
    PuxRecordingScene* scene = runScene();
    scene->drawAnswer = true;
    app->overlayConsole = QYConsoleInit(KZAlloc(QYConsoleClassClass(), 0), nullptr, nullptr);
    ASSERT_NE(app->overlayConsole, nullptr);
    struct Case {
        bool visible;
        int32_t page;
        uint32_t mode;
    };
    for (const Case& entry : {Case{false, 1, 0}, Case{true, 1, 2}, Case{true, 3, 1}}) {
        QYConsoleSetVisible(app->overlayConsole, entry.visible);
        QYConsoleSetPage(app->overlayConsole, entry.page);
        advance(0.02);
        app->frameUpdate();
        EXPECT_EQ(graphics.platformRenderer->statisticsMode, entry.mode)
            << entry.visible << " " << entry.page;
    }

    // With the renderer scripted to fail, the scene is expected to get no render call, and the
    // draw-call count set to 12345 just before the tick is expected to read 0 afterwards.
    QYTestGraphicsRendererScriptFailures(graphics.platformRenderer, true, false);
    scene->calls.clear();
    PuxGetGraphics()->currentStatistics.drawCalls = 12345;
    advance(0.02);
    app->frameUpdate();
    EXPECT_EQ(std::count_if(scene->calls.begin(), scene->calls.end(),
                            [](const std::string& call) { return call.rfind("render", 0) == 0; }),
              0);
    EXPECT_EQ(PuxGetGraphics()->currentStatistics.drawCalls, 0u);
}

// State shared by the runtime thread that queues the task, the main-thread task itself and the
// probe thread inside it; queued is atomic because the runtime thread sets it.
struct QueuedFromThread {
    RecordingTestApp* app;
    std::atomic<bool> queued{false};
    bool ranOnMainThread = false;
    bool lockHeld = false;
};

// Runs on a runtime thread; it only queues the task, which later records whether it ran on the
// main thread and whether the app lock was held at that time.
void queueFromRuntimeThread(void* argument) {
    auto* state = static_cast<QueuedFromThread*>(argument);
    state->app->runOnMainThread([state] {
        state->app->events.push_back("task");
        state->ranOnMainThread = KZThreadIsMainThread(nullptr);
        // The lock is recursive, so only another thread can see that it is held.
        std::thread probe([state] {
            // A failed try_lock from the probe thread means the main thread holds the lock while
            // the task runs; if the probe did get the lock, it gives it back at once.
            state->lockHeld = !state->app->appLock.try_lock();
            if (!state->lockHeld) state->app->appLock.unlock();
        });
        probe.join();
    });
    state->queued = true;
}

// The runtime thread is joined before the tick, so the task is already queued; events stays empty
// until frameUpdate, which runs the task before the update and the after-frame work after it.
TEST_F(PuxAppTickTest, WorkQueuedFromARuntimeThreadRunsAtTheStartOfTheNextTickOnTheMainThreadUnderTheLock) {
    QueuedFromThread state;
    state.app = app;
    KZThread* thread = KZThreadInitWithFunction(KZAlloc(KZThreadClass(), 0), queueFromRuntimeThread, &state);
    KZThreadStart(thread);
    KZThreadJoin(thread);
    KZRelease(thread);
    ASSERT_TRUE(state.queued);
    EXPECT_TRUE(app->events.empty());

    app->runAfterFrame([this] { app->events.push_back("after"); });
    advance(0.02);
    app->frameUpdate();
    EXPECT_EQ(app->events, (std::vector<std::string>{"task", "update", "after"}));
    EXPECT_TRUE(state.ranOnMainThread);
    EXPECT_TRUE(state.lockHeld);
}

// A task queued from inside a drain is expected to wait for the next tick, so each drain works
// through only what was queued before it began; this holds for both queues.
TEST_F(PuxAppTickTest, WorkQueuedDuringADrainRunsOneTickLater) {
    app->runOnMainThread([this] {
        app->events.push_back("first");
        app->runOnMainThread([this] { app->events.push_back("second"); });
    });
    app->runAfterFrame([this] {
        app->events.push_back("end");
        app->runAfterFrame([this] { app->events.push_back("end again"); });
    });
    app->frameUpdate();
    EXPECT_EQ(app->events, (std::vector<std::string>{"first", "update", "end"}));
    app->events.clear();
    app->frameUpdate();
    EXPECT_EQ(app->events, (std::vector<std::string>{"second", "update", "end again"}));
}

// A nonzero fatal state makes the tick do nothing: the queued task stays unrun, the frame count
// stays 0 and the global clock does not move, even after 0.5 s of virtual time.
TEST_F(PuxAppTickTest, OnceTheFatalPathBeganTheFrameUpdateDoesNothing) {
    app->runOnMainThread([this] { app->events.push_back("task"); });
    app->fatalState = 1;
    advance(0.5);
    app->frameUpdate();
    EXPECT_TRUE(app->events.empty());
    EXPECT_EQ(app->frameCount, 0u);
    EXPECT_EQ(PuxGlobalTime, 0.0);
}

// Each of ticksStarted and PuxResetFrameClock is expected to make the next frame time 0 although 2
// s passed, so neither restart hands a long first frame to the app.
TEST_F(PuxAppTickTest, TicksStartingAgainAndTheFoundationsResetMakeTheNextFrameShort) {
    advance(2.0);
    app->ticksStarted();
    app->frameUpdate();
    advance(2.0);
    PuxResetFrameClock();
    app->frameUpdate();
    EXPECT_EQ(app->updates, (std::vector<float>{0.0f, 0.0f}));
}

} // namespace
