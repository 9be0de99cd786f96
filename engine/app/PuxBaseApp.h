// The abstract application: the lock, the frame clock, the idle clock, the two main-thread task
// queues and the application's virtual operations, whose scene-facing ones forward to the running
// scene. The Windows application (PuxNativeApp) and the game derive from it; the one instance is
// PuxCurrentApp, made in zero-filled memory by PuxCreateApp.
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "engine/foundation/PuxStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PuxAppInterface;
class PuxSaveDataHooks;
class PuxDictionary;
class PuxString;

// A unit of work for the main thread: no arguments, no result.
using PuxAppTask = std::function<void()>;
using PuxAppTaskQueue = std::vector<PuxAppTask>;

class PuxBaseApp {
public:
    // Zero-filled storage: a subclass may leave fields to start at zero.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory);

    PuxBaseApp();
    PuxBaseApp(const PuxBaseApp&) = delete;
    PuxBaseApp& operator=(const PuxBaseApp&) = delete;

    // The operations, in their table order.
    // Clears both task queues; the foundation's console application comes back.
    virtual ~PuxBaseApp();
    // Advances the idle clock.
    virtual void update(float dt);
    virtual void resetIdleTime();
    virtual void idleStateChanged(bool idle) {}
    virtual int32_t renderQuality() { return 3; }
    virtual int32_t run(int32_t argumentCount, char** arguments) = 0;
    // Makes the event manager and shares it; true.
    virtual bool initialize();
    // The base shutdown step: terminating flag, preference stores saved, willTerminate.
    virtual void terminate();
    virtual bool shouldTerminate() { return true; }
    virtual void quit() {}
    virtual void fatalError(const char* text) {}
    virtual bool createWindow(PuxPoint size, PuxPoint margin, PuxPoint referenceSize, uint32_t flags) = 0;
    virtual void setWindowTitle(const char* title) {}
    // setWindowTitle with the string's text ("" for a string without text); nothing for null.
    virtual void setWindowTitleString(PuxString* title);
    virtual bool setFullscreen(bool on) { return false; }
    virtual bool setWindowSize(PuxPoint size) { return false; }
    virtual bool setWindowPosition(PuxPoint point) { return false; }
    virtual bool hasWindow() { return false; }
    virtual bool isFullscreen() { return false; }
    virtual void emulateScreen(PuxString* name) {}
    virtual int32_t extensionHookA() { return 0; }
    virtual void extensionHookB() {}
    virtual puxstatus showWarningAlert(const char* text) { return PuxStatusPassed; }
    virtual puxstatus showErrorAlert(const char* text) { return PuxStatusPassed; }
    virtual void fatalErrorOccurred(const char* text) {}
    // The script host's named hook ("system/breakpoint", line, function name).
    virtual void extensionHookC(const char* name, int32_t number, const char* text) {}
    virtual void fileDropped(PuxString* path) {}
    virtual PuxString* clipboardText() { return nullptr; }
    virtual void setClipboardText(PuxString* text) {}
    virtual void setCursor(int32_t shape, int32_t slot) {}
    virtual void resetCursor() { setCursor(1, 0); }
    virtual void beginTextInput() {}
    virtual void endTextInput() {}
    virtual int32_t extensionHookD() { return 0; }
    virtual bool launch(PuxDictionary* arguments) { return true; }
    // The next frame time starts now, so that it is small.
    virtual void resetFrameClock();
    virtual void tick() = 0;
    virtual void redraw(PuxColor color) {}
    virtual void updateScene(float dt) = 0;
    virtual bool shouldRender() { return true; }
    virtual void renderScene() = 0;
    virtual void extensionHookE() {}
    virtual void willTerminate() {}
    virtual void extensionHookF() {}
    virtual void extensionHookG() {}
    virtual void fullscreenFailed() {}
    virtual void extensionHookH() {}
    virtual void windowFrameChanged(PuxRect frame);
    virtual void screenMetricsChanged();
    virtual void focusChanged(bool focused) {}
    virtual void setDebugValue(int32_t index, double value, const char* label, int32_t kind) {}
    virtual void clearDebugValue(int32_t index) {}
    virtual void debugPrint(const char* format, ...) {}
    virtual void extensionHookI() {}
    virtual bool extensionHookJ() { return false; }
    virtual void extensionHookK() {}
    virtual bool extensionHookL() { return false; }
    // Called on the save-data worker thread.
    virtual void saveDataBegan() {}
    virtual void saveDataSucceeded() {}
    virtual void saveDataFailed() {}
    virtual bool extensionHookM() { return false; }
    virtual int32_t extensionHookN() { return 0; }
    virtual int32_t extensionHookO() { return 0; }
    virtual void extensionHookP() {}
    // The message box's answer; the base shows nothing and answers 0.
    virtual int32_t showMessage(int32_t kind, const char* title, const char* text) { return 0; }
    virtual void extensionHookQ() {}
    virtual void extensionHookR() {}
    // Pointer points arrive in window pixels and reach the scene in design units.
    virtual void pointerDown(PuxPoint point, int32_t button, int32_t kind);
    virtual void pointerDragged(PuxPoint point, int32_t button, int32_t kind);
    virtual void pointerUp(PuxPoint point, int32_t button, int32_t kind);
    virtual void pointerCancelled(PuxPoint point, int32_t kind, int64_t identifier);
    virtual void pointerMoved(PuxPoint point, int32_t buttons);
    // The delta reaches the scene unconverted.
    virtual void scrollWheel(PuxPoint delta, int32_t kind);
    virtual void setLeftStickDeadzone(float deadzone) {}
    virtual float leftStickDeadzone() { return 0; }
    virtual void setRightStickDeadzone(float deadzone) {}
    virtual float rightStickDeadzone() { return 0; }
    virtual void setTriggerThreshold(float threshold) {}
    virtual float triggerThreshold() { return 0; }
    virtual void gamepadConnected(bool connected);
    virtual bool isGamepadConnected() { return false; }
    virtual void selectGamepad(int32_t index) {}
    virtual PuxString* gamepadName() { return nullptr; }
    virtual void keyDownRaw(int32_t platformKey, int32_t engineKey, const char* keyName);
    virtual void textInput(const char* text, int32_t key, uint32_t modifiers);
    virtual void keyDown(int32_t key, uint32_t modifiers);
    virtual void keyUp(int32_t key, uint32_t modifiers);
    // Keys, mouse buttons (1, 2, 4) and game-controller buttons and directions (16400-16411).
    virtual bool isInputDown(int32_t code) { return false; }
    virtual PuxPoint stickPosition(int32_t stick) { return {0, 0}; }
    virtual void gamepadStickMoved(PuxPoint stick1, PuxPoint stick2);
    virtual void gamepadButton(int32_t code, bool pressed);
    // A pattern of count floats run over strength seconds (the gamepad's duration); strength 0 or
    // an empty pattern stops the motor.
    virtual void playRumble(int32_t motor, float strength, const float* pattern, int32_t count) {}
    virtual void enableRumble(int32_t motor, bool on) {}
    virtual void scriptErrorOccurred(const char* text) {}
    virtual bool isHalted() { return false; }
    virtual bool isFrozen() { return false; }
    virtual void setHalted(bool on) {}
    virtual void stepHalted() {}
    virtual void setInputState(int32_t word, const char* name, int32_t mode) {}
    virtual int32_t inputState() { return 0; }
    virtual void refreshInputDevices() {}

    // Beyond the table.
    // Queue a copy of the work for the start of the next tick / the end of the current or next
    // tick; any thread. An empty callable is a programming error.
    void runOnMainThread(const PuxAppTask& task);
    void runAfterFrame(const PuxAppTask& task);
    // Runs the queue's work, swapped out first, in order; the caller holds the lock.
    void drainTaskQueue(PuxAppTaskQueue& queue);
    // Waits up to 100 ms for the lock and lets it go at once; whether it got it.
    bool tryLockFor();
    // Waits up to 100 ms for the lock; false without it, else shouldTerminate, after terminate when
    // that is true.
    bool tryTerminate();
    // The running scene's shutdownScene; nothing without a running scene.
    void shutdownRunningScene();
    // The save-data service's view of this application: its hooks reach saveDataBegan,
    // saveDataSucceeded and saveDataFailed. The entry point hands it to the service it makes.
    PuxSaveDataHooks* saveDataHooks() const { return saveDataView.get(); }

    // The fields, in order.
    std::recursive_timed_mutex appLock;
    int64_t lastTickCounter;
    int64_t counterFrequency;
    uint64_t frameCount;
    double fps;
    double smoothedFps;
    double idleTime;
    double idleThreshold;
    uint8_t isIdle;
    uint8_t isTerminating;
    uint8_t gamepadMode;
    PuxAppTaskQueue frameStartQueue;
    PuxAppTaskQueue frameEndQueue;
    void (*uiFrameCallback)();

private:
    // The foundation's view of this application (its alerts, fatal path, clock, clipboard ...),
    // installed while the application lives.
    std::unique_ptr<PuxAppInterface> foundationView;
    std::unique_ptr<PuxSaveDataHooks> saveDataView;
};

// The one application, set by the entry point (PuxCreateApp sets it too).
extern PuxBaseApp* PuxCurrentApp;

// The engine's running clock in seconds: the foundation's PuxAppTotalTime under the name the
// application and the scene use, advanced only by the tick.
extern double& PuxGlobalTime;

// The one way an application object is made: zero-filled storage, then the constructors; the
// new application becomes PuxCurrentApp.
template <class App, class... Arguments>
App* PuxCreateApp(Arguments&&... arguments) {
    App* app = new App(static_cast<Arguments&&>(arguments)...);
    PuxCurrentApp = app;
    return app;
}

// Ends the process with the status: flushes standard output and error and the log, then exits
// without static destruction (worker pools may still run). Tests install their own function to
// observe exits; null puts the default back.
using PuxAppExitFunction = void (*)(int32_t status);
void PuxAppExit(int32_t status);
void PuxSetAppExitFunction(PuxAppExitFunction function);

// Reads the performance counter and its frequency (ticks per second).
int64_t PuxAppReadCounter();
int64_t PuxAppCounterFrequency();
