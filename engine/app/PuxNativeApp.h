// The Windows application: start-up through the platform main loop, the launch hand-off from the
// application delegate, the frame update, the timed shutdown, the fatal-error path and the
// message box. The window, display and input operations arrive with the window controller.
#pragma once

#include "engine/app/PuxBaseApp.h"

#include <atomic>
#include <cstdint>

struct KZThreadPool;
struct QYConsoleClass;
struct QYTouchpad;
struct QYWindowController;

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
    // Until the window controller arrives no window can be made.
    bool createWindow(PuxPoint size, PuxPoint margin, PuxPoint referenceSize, uint32_t flags) override;
    void setWindowTitle(const char* title) override;
    bool hasWindow() override { return true; }
    void extensionHookB() override {}
    void beginTextInput() override { textInputMode = 1; }
    void endTextInput() override { textInputMode = 0; }
    int32_t extensionHookD() override { return 0; }
    void tick() override;
    void fullscreenFailed() override;
    void setDebugValue(int32_t index, double value, const char* label, int32_t kind) override;
    void clearDebugValue(int32_t index) override;
    void debugPrint(const char* format, ...) override;
    int32_t showMessage(int32_t kind, const char* title, const char* text) override;
    void extensionHookQ() override {}
    void selectGamepad(int32_t index) override {}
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

    // The per-frame entry after event handling; nothing once the fatal path began.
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

// The window controller's launched flag, which gates event handling, ticks and focus reports.
int32_t PuxWindowControllerIsLaunched();
void PuxWindowControllerSetLaunched(int32_t launched);
