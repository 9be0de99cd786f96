// The frame: the two main-thread task queues, the frame update and the tick (frame clock, updates,
// render and present), and the lock probes. Everything here runs on the main thread under the
// application lock, except the queueing, which any thread may do.
#include "engine/app/PuxNativeApp.h"

#include "engine/app/imgui_impl_puxgraphics.h"
#include "engine/app/imgui_impl_puxnativeapp.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "platform/QYConsole.h"
#include "platform/graphics/QYRenderer.h"
#include "sys/GloamrunAssert.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

namespace {

using AppGuard = std::lock_guard<std::recursive_timed_mutex>;

// The longest frame time any consumer sees: a stall (a load, a debugger) is not a jump.
constexpr double MaximumFrameTime = 0.25;
// Frames shorter than this leave the rates alone: two ticks in a row would read as a huge rate.
constexpr double MinimumRateFrameTime = 0.001;
constexpr double RateSmoothing = 0.95;
constexpr std::chrono::milliseconds LockProbeWait{100};

// The graphics state keeps no statistics choice of its own, so statistics are off unless the
// overlay console shows them: page 1 asks for the detailed level.
uint32_t statisticsMode(QYConsoleClass* console) {
    if (console == nullptr || !QYConsoleIsVisible(console)) return 0;
    return QYConsoleGetPage(console) == 1 ? 2 : 1;
}

} // namespace

void PuxBaseApp::runOnMainThread(const PuxAppTask& task) {
    GLOAMRUN_ASSERT(static_cast<bool>(task), "an empty task is a programming error");
    AppGuard guard(appLock);
    frameStartQueue.push_back(task);
}

void PuxBaseApp::runAfterFrame(const PuxAppTask& task) {
    GLOAMRUN_ASSERT(static_cast<bool>(task), "an empty task is a programming error");
    AppGuard guard(appLock);
    frameEndQueue.push_back(task);
}

void PuxBaseApp::drainTaskQueue(PuxAppTaskQueue& queue) {
    if (queue.empty()) return;
    // Swapped out first: work that a task queues lands in the emptied queue and runs at the next
    // drain, so a task that queues itself cannot keep this drain running.
    PuxAppTaskQueue running;
    running.swap(queue);
    for (const PuxAppTask& task : running) {
        PuxAppTask call = task;
        call();
    }
}

bool PuxBaseApp::tryLockFor() {
    if (!appLock.try_lock_for(LockProbeWait)) return false;
    appLock.unlock();
    return true;
}

bool PuxBaseApp::tryTerminate() {
    std::unique_lock<std::recursive_timed_mutex> guard(appLock, LockProbeWait);
    if (!guard.owns_lock()) return false;
    if (!shouldTerminate()) return false;
    terminate();
    return true;
}

void PuxNativeApp::frameUpdate() {
    if (fatalState.load() == 1) return;
    AppGuard guard(appLock);
    if (fatalState.load() == 1) return;
    if (gamepadReselectPending != 0) {
        gamepadReselectPending = 0;
        if (!isGamepadConnected()) selectGamepad(PuxPublicPreferences()->getInt("gamepadDevice", 0));
    }
    // With gamepadMode the left stick also drives the d-pad codes.
    if (gamepadMode != 0) pollGamepad(1, 16400);
    pollGamepad(1, 16404);
    pollGamepad(2, 16408);
    pollGamepad(0, 16400);
    tick();
}

void PuxNativeApp::tick() {
    {
        AppGuard guard(appLock);
        drainTaskQueue(frameStartQueue);
    }

    const int64_t now = PuxAppReadCounter();
    double dt = double(now - lastTickCounter) / double(counterFrequency);
    lastTickCounter = now;
    dt = std::min(dt, MaximumFrameTime);
    if (dt > MinimumRateFrameTime) {
        fps = 1.0 / dt;
        smoothedFps = fps * (1.0 - RateSmoothing) + smoothedFps * RateSmoothing;
    }
    PuxGlobalTime = float(dt + PuxGlobalTime);
    update(float(dt));

    const bool connected = isGamepadConnected();
    if (connected != (lastGamepadConnected != 0)) {
        lastGamepadConnected = connected ? 1 : 0;
        if (connected) applyGamepadDeadzones();
        gamepadConnected(connected);
    }

    updateScene(float(dt));

    if (shouldRender()) {
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        // Without a renderer (no window yet, or after shutdown) there is no frame to begin.
        if (renderer != nullptr) {
            if (renderer->platformRenderer() != nullptr)
                QYRendererSetStatisticsEnabled(renderer->platformRenderer(), statisticsMode(overlayConsole));
            if (renderer->beginFrame()) {
                renderScene();
                renderUIFrame();
                renderer->endFrame();
            }
        }
        PuxUpdateRenderStatistics(overlayConsole);
    }

    {
        AppGuard guard(appLock);
        drainTaskQueue(frameEndQueue);
    }

    if (frameCount == 0)
        PuxLogDebug("Startup Time: %0.2lfs",
                    double(PuxAppReadCounter() - startCounter) / double(startFrequency));
    frameCount += 1;
}

void PuxNativeApp::ticksStarted() {
    AppGuard guard(appLock);
    resetFrameClock();
}

void PuxNativeApp::ticksStopped() {
    AppGuard guard(appLock);
    if (PuxWindowControllerIsLaunched() != 0) tick();
}

void PuxNativeApp::renderUIFrame() {
    if (uiFrameCallback == nullptr || ImGui::GetCurrentContext() == nullptr) return;
    ImGui_ImplPuxGraphics_NewFrame();
    ImGui_ImplPuxNativeApp_NewFrame();
    ImGui::NewFrame();
    uiFrameCallback();
    ImGui::Render();
    ImGui_ImplPuxGraphics_RenderDrawData(ImGui::GetDrawData());
    ImGui::EndFrame();
}
