// The Windows application's start-up, launch, timed shutdown, fatal-error path and message box.
// Exits go through PuxAppExit, so that tests can watch them; the frame is in PuxAppTick.cpp.
#include "engine/app/PuxNativeApp.h"

#include "engine/app/PuxAchievements.h"
#include "engine/app/PuxAppDelegate.h"
#include "engine/app/PuxPreferenceStore.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/PuxSound.h"
#include "engine/app/PuxWindowController.h"
#include "engine/app/imgui_impl_puxgraphics.h"
#include "engine/app/imgui_impl_puxnativeapp.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxLiveObjects.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMachine.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/scene/PuxTextScreenScaling.h"
#include "platform/QYApplication.h"
#include "platform/QYConsole.h"
#include "platform/QYWindowController.h"
#include "runtime/KZObject.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"
#include "sys/win32/Win32MessageBox.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Text.h"
#include "sys/win32/base/Win32Version.h"

#include <SDL_error.h>
#include <imgui.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

using AppGuard = std::lock_guard<std::recursive_timed_mutex>;

// Registered as the achievements' quit callback; it does nothing while no application is current.
void quitCurrentApp() {
    if (PuxCurrentApp != nullptr) PuxCurrentApp->quit();
}

// Ends the process after the timed shutdown; a fatal error and a refused system end with 1.
void terminateAndExit(PuxNativeApp* app, int32_t status) {
    // The lock is recursive, so fatalError, which already holds it, can come here, and terminate
    // can take it again on the same thread.
    AppGuard guard(app->appLock);
    app->terminate();
    PuxAppExit(status);
}

} // namespace

// The counter and frequency are read here and read again in run, so timings start from the real
// start of the run.
PuxNativeApp::PuxNativeApp()
    : minTriggerThreshold(1.0f / 255.0f), argc(0), argv(nullptr), startCounter(PuxAppReadCounter()),
      startFrequency(PuxAppCounterFrequency()), tickThreadPool(nullptr), window(nullptr), hostView(nullptr),
      overlayConsole(nullptr), stick1Position{0, 0}, stick2Position{0, 0}, lastPointer{0, 0},
      textInputMode(0), gamepadReselectPending(0), lastGamepadConnected(0), fatalState(0),
      renderQualityCache(-1) {
    PuxInstallPackResourceLoader();
    PuxInstallFilePreferences(1);
    // The destructor clears this callback again, so achievements never call into a destroyed
    // application.
    PuxSetAchievementsQuit(quitCurrentApp);
    PuxResetScreenMetrics();
    PuxSetScreenMetrics(PuxApplicationScreenMetrics());
}

PuxNativeApp::~PuxNativeApp() {
    KZRelease(overlayConsole);
    overlayConsole = nullptr;
    PuxSetAchievementsQuit(nullptr);
    // The metrics are cleared only if they are still the application's own, so metrics that
    // someone else installed stay in place.
    if (PuxGetScreenMetrics() == PuxApplicationScreenMetrics()) PuxSetScreenMetrics(nullptr);
    PuxRemoveFilePreferences();
}

int32_t PuxNativeApp::run(int32_t argumentCount, char** arguments) {
    argc = argumentCount;
    argv = arguments;
    startCounter = PuxAppReadCounter();
    PuxInitPlatformLayer();
    PuxFoundationStart();
    // The window system first, so that the system check's message box can be shown.
    if (!Win32HeadlessBackEndRunning() && !Win32SdlBackEndRunning() && !Win32StartSdlBackEnd())
        PuxLogWarning("The window system did not start: %s", SDL_GetError());
    checkOSVersion();
    // The application loop takes control with the delegate class, and its result becomes the
    // process status.
    return int32_t(
        QYApplicationMain(GetModuleHandleW(nullptr), nullptr, PuxAppDelegateClass(), nullptr, nullptr));
}

bool PuxNativeApp::initialize() {
    std::srand(unsigned(std::time(nullptr)));
    PuxLogDebug("guid: %@", PuxInstallId());
    return PuxBaseApp::initialize();
}

void PuxNativeApp::applicationDidLaunch() {
    AppGuard guard(appLock);
    PuxAddResourcesFolder();
    // If initialize or launch fails, the application stays unlaunched and the text scaling is
    // never read.
    if (!initialize()) return;
    if (!launch(launchArguments())) return;
    PuxTextScreenScaling = PuxPublicPreferences()->getFloat("textScreenScaling", 1.0f);
    setLaunched(true);
}

// Null when only the program name was given. For example, argv {"game", "-x", ""} gives {"args":
// ["-x", ""]}, with the shared empty string for the empty argument; a null entry is also treated
// as empty.
PuxDictionary* PuxNativeApp::launchArguments() {
    if (argc < 2) return nullptr;
    auto* list = PuxNew<PuxArray<PuxObject*>>();
    for (int32_t index = 1; index < argc; ++index) {
        const char* argument = argv[index] != nullptr ? argv[index] : "";
        list->addObject(argument[0] == '\0' ? PuxEmptyString() : PuxNew<PuxString>(argument));
    }
    auto* arguments = PuxNew<PuxDictionary>();
    arguments->set(PuxNew<PuxString>("args"), list);
    return arguments;
}

void PuxNativeApp::checkOSVersion() {
    PuxLogDebug("%@ %d.%d.%d", PuxOSName(), 0, 0, 0);
    // The "checkOSVersion" preference set to false skips the check entirely.
    if (!PuxPublicPreferences()->getBool("checkOSVersion", true)) return;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 10;
    version.dwMinorVersion = 0;
    version.wServicePackMajor = 0;
    // Each condition is "greater or equal", so the check passes for Windows 10.0 with any service
    // pack and for anything newer.
    ULONGLONG conditions = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    if (VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions))
        return;
    // A failed check shows the message box and then exits with status 1.
    showMessage(PuxMessageCritical, "Windows Version Not Supported", "You need at least Windows 10");
    PuxAppExit(1);
}

void PuxNativeApp::quit() {
    terminateAndExit(this, 0);
}

// Ticking stops first, so no frame runs during teardown. The Dear ImGui back ends are shut down
// while graphics and the window still exist, and the window is closed last.
void PuxNativeApp::terminate() {
    AppGuard guard(appLock);
    setLaunched(false);
    stopTicking();
    runTimed("Disable Live Object Tracking", PuxShutdownStepBudget,
             [] { PuxLiveObjectsSetEnabled(false, false); });
    runTimed("Shutdown Current Scene", PuxShutdownStepBudget, [this] { shutdownRunningScene(); });
    runTimed("Shutdown Base App", PuxShutdownStepBudget, [this] { PuxBaseApp::terminate(); });
    runTimed("Shutdown Sound", PuxShutdownStepBudget, [] { PuxShutdownSound(); });
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui_ImplPuxGraphics_Shutdown();
        ImGui_ImplPuxNativeApp_Shutdown();
        ImGui::DestroyContext();
    }
    runTimed("Shutdown Graphics", PuxShutdownStepBudget, [] { PuxShutdownGraphics(); });
    runTimed("Shutdown Window", PuxShutdownStepBudget, [this] { closeWindow(); });
}

// Returns the elapsed counter ticks when the step stays within budget; otherwise it logs and
// returns 0. For example, with a frequency of 10,000,000 and 25,000,000 ticks elapsed, the step
// took 2.5 s, and against a budget of 2 that is logged and 0 is returned.
int64_t PuxNativeApp::runTimed(const char* name, double budget, const PuxAppTask& step) {
    const int64_t frequency = PuxAppCounterFrequency();
    const int64_t before = PuxAppReadCounter();
    step();
    const int64_t elapsed = PuxAppReadCounter() - before;
    const double seconds = double(elapsed) / double(frequency);
    if (seconds <= budget) return elapsed;
    PuxLogInfoToFile("'%s' took %lgs to complete (expected < %lg).", name, seconds, budget);
    return 0;
}

void PuxNativeApp::fatalError(const char* text) {
    int32_t expected = 0;
    // Only the first call moves fatalState from 0 to 1. Any later or concurrent call returns at
    // once, so teardown and the message box happen only once.
    if (!fatalState.compare_exchange_strong(expected, 1)) return;
    AppGuard guard(appLock);
    setLaunched(false);
    stopTicking();
    // The error text is put on the clipboard before the window closes.
    setClipboardText(text != nullptr && text[0] != '\0' ? PuxNew<PuxString>(text) : PuxEmptyString());
    PuxShutdownSound();
    // Because closeWindow clears the window member, the terminate that follows skips the window
    // steps, and the message box gets no owner.
    closeWindow();
    PuxShutdownGraphics();
    showMessage(PuxMessageCritical, nullptr, text);
    // Runs the full timed shutdown and then exits with 1.
    terminateAndExit(this, 1);
}

// Warning and critical kinds get their own icon and default title; every other kind shows as
// information. A null title takes the default, and null text becomes empty.
int32_t PuxNativeApp::showMessage(int32_t kind, const char* title, const char* text) {
    UINT icon = MB_ICONINFORMATION;
    const char* defaultTitle = "Important Information";
    if (kind == PuxMessageWarning) {
        icon = MB_ICONWARNING;
        defaultTitle = "Important Warning!";
    } else if (kind == PuxMessageCritical) {
        icon = MB_ICONERROR;
        defaultTitle = "Critical Error!";
    }
    const std::u16string caption = Win32Utf8ToUtf16(title != nullptr ? title : defaultTitle);
    const std::u16string message = Win32Utf8ToUtf16(text != nullptr ? text : "");
    // The message box is owned by the window only while one is open.
    HWND owner = window != nullptr ? QYWindowControllerGetHWND(window) : nullptr;
    // Returns MessageBoxW's result; with MB_OK only, that is the OK answer or 0 on failure.
    return MessageBoxW(owner, message.c_str(), caption.c_str(), MB_OK | icon);
}

void PuxNativeApp::fullscreenFailed() {
    // The cursor is reset before the fatal log.
    resetCursor();
    PuxLogFatal("%s",
                "There is an possible issue with your OS displaying the game fullscreen. Restart the game "
                "and it should revert to a window.");
}

void PuxNativeApp::setDebugValue(int32_t index, double value, const char* label, int32_t kind) {
    // Each of these console calls does nothing while no overlay console exists.
    if (overlayConsole != nullptr) QYConsoleSetValue(overlayConsole, index, value, label, kind, 0);
}

void PuxNativeApp::clearDebugValue(int32_t index) {
    if (overlayConsole != nullptr) QYConsoleClearValue(overlayConsole, index);
}

void PuxNativeApp::debugPrint(const char* format, ...) {
    if (overlayConsole == nullptr || format == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    // The argument list is passed on unformatted, and the console formats it.
    QYConsoleAppendText(overlayConsole, format, arguments);
    va_end(arguments);
}

void PuxNativeApp::closeWindow() {
    if (window == nullptr) return;
    // The member is cleared before closing, so any call made during the close sees no window, and
    // a second closeWindow does nothing.
    QYWindowController* closing = window;
    window = nullptr;
    QYApplicationCloseWindow(closing);
    // The application's reference is released only after the window has been closed.
    KZRelease(closing);
}

void PuxNativeApp::stopTicking() {
    // The false is passed to QYWindowControllerStopTicking unchanged.
    if (window != nullptr) QYWindowControllerStopTicking(window, false);
}

void PuxNativeApp::setLaunched(bool launched) {
    // The flag is passed on as 1 or 0.
    PuxWindowControllerSetLaunched(launched ? 1 : 0);
}

void PuxNativeApp::startTicking() {
    if (window != nullptr) QYWindowControllerStartTicking(window);
}

QYTouchpad* PuxNativeApp::touchpad() {
    // Null while there is no window.
    return window != nullptr ? QYWindowControllerGetTouchpad(window) : nullptr;
}

int32_t PuxNativeApp::cursorRequest() {
    // Passes 0 as the request.
    return PuxCursorRequest(0);
}
