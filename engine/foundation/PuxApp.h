// The narrow interface through which the foundation reaches the application above it:
// alerts, the fatal-error path, the main-thread test and the clock. The application shell
// installs its own implementation at start-up; until then a console default serves tools and tests.
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "engine/foundation/PuxStatus.h"

#include <cstdint>

class PuxString;

class PuxAppInterface {
public:
    virtual ~PuxAppInterface() = default;

    // PuxStatusHandled ends the error path; anything else lets it go on.
    virtual puxstatus showErrorAlert(const char* text);
    // PuxStatusHandled ends the warning path.
    virtual puxstatus showWarningAlert(const char* text);
    // Shows the text and ends the program; a second call returns at once.
    virtual void fatalError(const char* text);
    // Told the text on the fatal path before fatalError.
    virtual void fatalErrorOccurred(const char* text) {}
    // Leaves full screen on the fatal path; returns whether the switch could be made.
    virtual bool setFullscreen(bool fullscreen) { return false; }
    // True when the calling thread is the application's main thread.
    virtual bool isMainThread();
    // Restarts the frame clock so that the next frame time is small.
    virtual void resetFrameClock() {}
    // Samples the high-resolution performance counter (after a long load, say); the default does nothing.
    virtual void sampleClock() {}
    // Told the text of a script error when the game runs without the debug console.
    virtual void scriptErrorOccurred(const char* text) {}
    // A named hook with a number and a text ("system/breakpoint", line, function name).
    virtual void extensionHookC(const char* name, int32_t number, const char* text) {}
    // The game's input-state word (0 until set).
    virtual void setInputState(int32_t state) { inputStateWord = state; }
    virtual int32_t inputState() { return inputStateWord; }
    // Whether a key, a mouse button (1, 2, 4) or a game-controller button or direction
    // (16400-16411) is held now; nothing is held without an application.
    virtual bool isInputDown(int32_t inputCode) { return false; }
    // The position of game-controller stick 1 or 2, each axis in -1..1.
    virtual PuxPoint stickPosition(int32_t stick) { return PuxPoint(0, 0); }
    // Starts rumble on a motor, or stops it when strength or duration is 0.
    virtual void playRumble(int32_t motor, float strength, float duration) {}
    virtual void enableRumble(int32_t motor, bool on) {}
    // Puts the text on the system clipboard; the console default keeps it in memory.
    virtual void setClipboardText(PuxString* text);
    // What the console default's clipboard holds (null when nothing was put there).
    PuxString* clipboardText() const { return clipboard; }

private:
    int32_t inputStateWord = 0;
    PuxString* clipboard = nullptr;
};

// The running application; never null (the console default when none is installed).
PuxAppInterface* PuxRunningApp();
// Installs an application; null restores the console default.
void PuxSetRunningApp(PuxAppInterface* app);

// True when the calling thread is the running application's main thread.
bool PuxIsMainThread();
// Asks the running application to sample its clock.
void PuxSampleClock();

// The application's total running time in seconds, advanced by the frame tick only.
extern double PuxAppTotalTime;
// The game's clock: set to 1 when the game scene starts and advanced by each scene update's step.
extern double PuxGameTime;
// The step of the current frame as the game scene's update uses it.
extern float PuxFrameTime;

// What the application's run does on the main thread before its main loop: records it as the
// main thread for the default test, sets up its autorelease pools, interns the empty text and
// switches file logging on.
void PuxFoundationStart();

// The start and end callbacks of every worker thread the engine runs.
void PuxWorkerThreadStarted();
void PuxWorkerThreadEnded();
