// The Windows application: start-up through the platform main loop, the launch hand-off from the
// application delegate, the frame update, the timed shutdown, the fatal-error path and the
// message box; the window, display, cursor, clipboard and gamepad operations (PuxAppWindow.cpp)
// and event handling (PuxAppEvents.cpp) over the engine's window controller.
#pragma once

#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxWindowController.h"

#include <atomic>
#include <cstdint>

struct KZThreadPool;
struct QYConsoleClass;
struct QYEvent;
struct QYTouchpad;
struct QYWindowController;
struct QYWindowRect;
struct Vector2;

// Titles and kinds of showMessage.
constexpr int32_t PuxMessageInformation = 1;
constexpr int32_t PuxMessageWarning = 2;
constexpr int32_t PuxMessageCritical = 3;

// The budget of each timed shutdown step, in seconds.
constexpr double PuxShutdownStepBudget = 0.2;

class PuxNativeApp : public PuxBaseApp {
public:
    // Installs the pack resource loader, the file preference stores and the achievements' quit.
    PuxNativeApp();
    // Releases the overlay console and puts the in-memory preference stores back.
    ~PuxNativeApp() override;

    // Overridden operations.
    int32_t run(int32_t argumentCount, char** arguments) override;
    bool initialize() override;
    void terminate() override;
    void quit() override;
    void fatalError(const char* text) override;
    int32_t renderQuality() override;
    // The window and the graphics device, the first clear, the screen metrics, the render scale
    // and the Dear ImGui context; false without a window or a renderer.
    bool createWindow(PuxPoint size, PuxPoint margin, PuxPoint referenceSize, uint32_t flags) override;
    void setWindowTitle(const char* title) override;
    bool setFullscreen(bool on) override;
    bool setWindowSize(PuxPoint size) override;
    bool setWindowPosition(PuxPoint point) override;
    bool hasWindow() override { return true; }
    bool isFullscreen() override;
    PuxString* clipboardText() override;
    void setClipboardText(PuxString* text) override;
    void setCursor(int32_t shape, int32_t slot) override;
    void resetCursor() override;
    void extensionHookB() override {}
    void beginTextInput() override { textInputMode = 1; }
    void endTextInput() override { textInputMode = 0; }
    int32_t extensionHookD() override { return 0; }
    void tick() override;
    // One frame outside the tick: the window cleared to the colour, the UI frame, present.
    void redraw(PuxColor color) override;
    void fullscreenFailed() override;
    void setDebugValue(int32_t index, double value, const char* label, int32_t kind) override;
    void clearDebugValue(int32_t index) override;
    void debugPrint(const char* format, ...) override;
    int32_t showMessage(int32_t kind, const char* title, const char* text) override;
    void extensionHookQ() override {}
    // Values clamped to 0-1 are stored, then applied to the gamepad.
    void setLeftStickDeadzone(float deadzone) override;
    float leftStickDeadzone() override;
    void setRightStickDeadzone(float deadzone) override;
    float rightStickDeadzone() override;
    void setTriggerThreshold(float threshold) override;
    float triggerThreshold() override;
    bool isGamepadConnected() override;
    void selectGamepad(int32_t index) override {}
    // "" without a gamepad or a name, never null.
    PuxString* gamepadName() override;
    bool isInputDown(int32_t code) override;
    PuxPoint stickPosition(int32_t stick) override;
    // Strength above 0 with a pattern of count floats starts the motor, the gamepad spreading the
    // pattern over strength seconds; otherwise stops it.
    void playRumble(int32_t motor, float strength, const float* pattern, int32_t count) override;
    void enableRumble(int32_t motor, bool on) override;
    void refreshInputDevices() override;

    // Beyond the table.
    // The delegate's did-finish-launching: resources folder, initialize, launch, launched flag.
    void applicationDidLaunch();
    // Null for fewer than two arguments, else an autoreleased dictionary whose "args" array holds
    // every argument after the program name.
    PuxDictionary* launchArguments();
    // Logs the system and, with the preference "checkOSVersion" on, refuses a system older than
    // Windows 10.
    void checkOSVersion();
    // Runs one shutdown step; the elapsed counter ticks, or 0 (logged) when it overran the budget.
    int64_t runTimed(const char* name, double budget, const PuxAppTask& step);
    // Closes the window through the platform and lets go of it.
    void closeWindow();
    void stopTicking();
    void setLaunched(bool launched);
    void startTicking();
    QYTouchpad* touchpad();
    int32_t cursorRequest();

    // One platform event turned into the input operations; under the lock, nothing after a fatal
    // error.
    void handleEvent(QYEvent* event);
    // Press and release edges of a gamepad direction group (0 d-pad, 1 left, 2 right stick) as
    // gamepadButton calls with codes base (up), base + 1 (right), base + 2 (down), base + 3 (left).
    void pollGamepad(int32_t group, int32_t base);
    // A location in the window's -1..1 space as window pixels.
    PuxPoint toWindowPixels(Vector2 location);
    void createMainWindow(bool fullscreen, PuxPoint position, PuxPoint size);
    void setRenderQuality(int32_t quality);
    PuxPoint renderResolution();
    void setRenderResolution(PuxPoint resolution);
    // The asset quality class from the render quality, then the window's render size and scale.
    void updateRenderScale();
    void applyGamepadDeadzones();
    // The client area in screen pixels: (x, y, width, height).
    PuxRect windowFrame();
    PuxPoint windowPosition();
    PuxPoint windowSize();
    void storeWindowPosition(PuxPoint position);
    void storeWindowSize(PuxPoint size);
    void storeSafeArea(PuxRect safeArea);

    // The per-frame entry after event handling: the gamepad polls, then the tick; nothing once the
    // fatal path began.
    void frameUpdate();
    void ticksStarted();
    void ticksStopped();
    void renderUIFrame();

    // The fields, in order.
    float minTriggerThreshold;
    int32_t argc;
    char** argv;
    int64_t startCounter;
    int64_t startFrequency;
    KZThreadPool* tickThreadPool;
    QYWindowController* window;     // owned
    void* hostView;                 // never set in this program
    QYConsoleClass* overlayConsole; // owned; null in this program
    PuxPoint stick1Position;
    PuxPoint stick2Position;
    PuxPoint lastPointer;
    uint8_t textInputMode;
    uint8_t gamepadReselectPending;
    uint8_t lastGamepadConnected;
    std::atomic<int32_t> fatalState;
    int32_t renderQualityCache;
};
