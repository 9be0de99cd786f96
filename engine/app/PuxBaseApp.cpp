// The abstract application's construction, its base operations, the foundation's view of it and
// the process exit. The frame tick and the task queues are in PuxAppTick.cpp, the operations that
// forward to the running scene in PuxBaseAppScene.cpp.
#include "engine/app/PuxBaseApp.h"

#include "engine/app/PuxPreferenceStore.h"
#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxString.h"
#include "runtime/KZThread.h"
#include "sys/win32/base/Win32Time.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

PuxBaseApp* PuxCurrentApp = nullptr;
double& PuxGlobalTime = PuxAppTotalTime;

namespace {

// Each foundation call reaches the application operation of the same name, so that one body
// serves the engine and the foundation.
class PuxAppFoundationView : public PuxAppInterface {
public:
    explicit PuxAppFoundationView(PuxBaseApp* app) : app(app) {}

    puxstatus showErrorAlert(const char* text) override { return app->showErrorAlert(text); }
    puxstatus showWarningAlert(const char* text) override { return app->showWarningAlert(text); }
    void fatalError(const char* text) override { app->fatalError(text); }
    void fatalErrorOccurred(const char* text) override { app->fatalErrorOccurred(text); }
    bool setFullscreen(bool fullscreen) override { return app->setFullscreen(fullscreen); }
    bool isMainThread() override { return KZThreadIsMainThread(nullptr); }
    void resetFrameClock() override { app->resetFrameClock(); }
    void scriptErrorOccurred(const char* text) override { app->scriptErrorOccurred(text); }
    void extensionHookC(const char* name, int32_t number, const char* text) override {
        app->extensionHookC(name, number, text);
    }
    void setInputState(int32_t state) override { app->setInputState(state, nullptr, 0); }
    int32_t inputState() override { return app->inputState(); }
    bool isInputDown(int32_t inputCode) override { return app->isInputDown(inputCode); }
    PuxPoint stickPosition(int32_t stick) override { return app->stickPosition(stick); }
    // The scene asks for one pulse: the application's float is the seconds the gamepad runs the
    // pattern for, so the duration goes there and the strength is the one-sample pattern. No
    // pattern (a stop) when either is not above 0.
    void playRumble(int32_t motor, float strength, float duration) override {
        app->playRumble(motor, duration, &strength, strength > 0 && duration > 0 ? 1 : 0);
    }
    void enableRumble(int32_t motor, bool on) override { app->enableRumble(motor, on); }
    void setClipboardText(PuxString* text) override { app->setClipboardText(text); }

private:
    PuxBaseApp* app;
};

class PuxAppSaveDataView : public PuxSaveDataHooks {
public:
    explicit PuxAppSaveDataView(PuxBaseApp* app) : app(app) {}

    void saveDataBegan() override { app->saveDataBegan(); }
    void saveDataSucceeded() override { app->saveDataSucceeded(); }
    void saveDataFailed() override { app->saveDataFailed(); }

private:
    PuxBaseApp* app;
};

void defaultExit(int32_t status) {
    // The log file is written message by message; what stdio still buffers goes out here.
    std::fflush(nullptr);
    std::_Exit(status);
}

std::atomic<PuxAppExitFunction> exitFunction{defaultExit};

} // namespace

void* PuxBaseApp::operator new(std::size_t size) {
    void* memory = std::calloc(1, size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void PuxBaseApp::operator delete(void* memory) {
    std::free(memory);
}

PuxBaseApp::PuxBaseApp()
    : lastTickCounter(PuxAppReadCounter()), counterFrequency(PuxAppCounterFrequency()), frameCount(0), fps(0),
      smoothedFps(0), idleTime(0), idleThreshold(0), isIdle(0), isTerminating(0), gamepadMode(0),
      uiFrameCallback(nullptr), foundationView(new PuxAppFoundationView(this)),
      saveDataView(new PuxAppSaveDataView(this)) {
    PuxSetRunningApp(foundationView.get());
}

PuxBaseApp::~PuxBaseApp() {
    frameStartQueue.clear();
    frameEndQueue.clear();
    if (PuxRunningApp() == foundationView.get()) PuxSetRunningApp(nullptr);
    if (PuxCurrentApp == this) PuxCurrentApp = nullptr;
}

void PuxBaseApp::update(float dt) {
    if (idleThreshold <= 0) return;
    idleTime += dt;
    if (isIdle == 0 && idleTime >= idleThreshold) {
        isIdle = 1;
        idleStateChanged(true);
    } else if (isIdle != 0 && idleTime < idleThreshold) {
        isIdle = 0;
        idleStateChanged(false);
    }
}

void PuxBaseApp::resetIdleTime() {
    idleTime = 0;
}

void PuxBaseApp::terminate() {
    std::lock_guard<std::recursive_timed_mutex> guard(appLock);
    isTerminating = 1;
    PuxSaveStoresAtTermination();
    willTerminate();
}

void PuxBaseApp::setWindowTitleString(PuxString* title) {
    if (title == nullptr) return;
    const char* text = title->cString();
    setWindowTitle(text != nullptr ? text : "");
}

void PuxBaseApp::resetFrameClock() {
    lastTickCounter = PuxAppReadCounter();
}

void PuxAppExit(int32_t status) {
    exitFunction.load()(status);
}

void PuxSetAppExitFunction(PuxAppExitFunction function) {
    exitFunction.store(function != nullptr ? function : defaultExit);
}

int64_t PuxAppReadCounter() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

int64_t PuxAppCounterFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}
