// The application's window on the headless back end and the recording graphics device: the
// engine's window controller (ticks, focus, the event queue, dropped files), the cursor slots, the
// clipboard, event handling into a recording scene, gamepad polling and the window operations.
#include "PuxAppTestFixture.h"

#include "engine/app/PuxKeyMap.h"
#include "engine/app/PuxScreenMetrics.h"
#include "engine/app/PuxWindowController.h"
#include "engine/app/imgui_impl_puxgraphics.h"
#include "engine/app/imgui_impl_puxnativeapp.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxPlatformLayer.h"
#include "engine/graphics/PuxShellServices.h"
#include "platform/QYApplication.h"
#include "platform/QYEvent.h"
#include "platform/QYEventQueue.h"
#include "platform/QYGamepad.h"
#include "platform/QYInputButton.h"
#include "platform/QYVector.h"
#include "platform/QYWindowController.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <SDL_error.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace {

class WindowTestApp : public RecordingTestApp {
public:
    bool launch(PuxDictionary* arguments) override {
        RecordingTestApp::launch(arguments);
        // launch reports createWindow's result, so a failed window fails openWindow's assertion.
        return createWindow(PuxPoint(1280, 720), PuxPoint(0, 0), PuxPoint(1280, 720), 0);
    }
    // Focus reports share the events list with the fixture's other records, which is why
    // focusReports filters by prefix.
    void focusChanged(bool focused) override { events.push_back(focused ? "focus 1" : "focus 0"); }
    void fileDropped(PuxString* path) override { dropped.emplace_back(path->cString()); }
    // The fixture's application records clipboard writes; these tests want the real clipboard.
    void setClipboardText(PuxString* text) override { PuxNativeApp::setClipboardText(text); }

    std::vector<std::string> dropped;
};

// A launched application with its window made by createWindow, as launch makes it.
class PuxWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        // The headless back end must be up before the save folder, the platform layer and the
        // graphics device are set.
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        PuxSetSaveFolder(PuxNew<PuxString>(folder.path.c_str()));
        recordedExits().clear();
        // Exits are recorded instead of run, so tests can check the status a quit requests.
        PuxSetAppExitFunction([](int32_t status) { recordedExits().push_back(status); });
        PuxInitPlatformLayer();
        // profile() is virtual and SetUp runs after construction, so a subclass's profile is the
        // one used here; the test's own reference to the device is released right after it is
        // installed.
        QYGraphicsDevice* recording = QYTestGraphicsDeviceNew(profile());
        PuxGraphicsInstallDevice(recording, PuxGraphicsAPIVulkan);
        KZRelease(recording);
        app = PuxCreateApp<WindowTestApp>();
    }

    void TearDown() override {
        // The running scene is cleared first, while the window and graphics it may use still
        // exist.
        if (PuxRunningScene != nullptr) PuxBaseScene::setRunningScene(nullptr, nullptr);
        PuxWindowControllerSetLaunched(0);
        app->closeWindow();
        PuxShutdownGraphics();
        PuxSetGraphicsWindowController(nullptr);
        PuxGraphicsInstallDevice(nullptr, 0);
        // The UI back ends and context exist only when a test opened the window, so they are torn
        // down only then.
        if (ImGui::GetCurrentContext() != nullptr) {
            ImGui_ImplPuxGraphics_Shutdown();
            ImGui_ImplPuxNativeApp_Shutdown();
            ImGui::DestroyContext();
        }
        delete app;
        PuxEventManager::releaseShared();
        PuxSetAppExitFunction(nullptr);
        // The idle hook set by updatesInOneSecond captures that function's locals by reference, so
        // it must not outlive the test.
        Win32HeadlessSetIdleHook({});
        Win32SetInstalledMemoryAnswer(0);
        PuxResetCursor();
        Win32StopBackEnd();
        PuxSetSaveFolder(nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    virtual QYTestGraphicsProfile profile() { return {}; }

    // Makes the window as launch does and marks the application launched.
    void openWindow() {
        ASSERT_TRUE(app->launch(nullptr));
        ASSERT_NE(app->window, nullptr);
        // Marking the application launched matters: events posted before launch are dropped, as
        // WindowClassQueueAndFocusReports shows.
        app->setLaunched(true);
        pump();
    }

    HWND hwnd() const { return QYWindowControllerGetHWND(app->window); }

    static void pump() {
        MSG message;
        // Pending messages are removed and dispatched until none is left, without waiting for new
        // ones.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // The controller's tick, as the platform runs it.
    void tick() { QYWindowControllerGetInterface(app->window)->tick(app->window); }

    static QYEvent* newEvent(int32_t type) {
        return static_cast<QYEvent*>(
            KZAutorelease(QYEventInit(KZAlloc(QYEventClass(), 0), type, 0, nullptr, nullptr)));
    }

    static QYEvent* keyEvent(int32_t type, int32_t key, uint32_t modifiers = 0, bool repeat = false) {
        QYEvent* event = newEvent(type);
        QYEventSetKeyCode(event, key);
        QYEventSetModifiers(event, modifiers);
        QYEventSetRepeat(event, repeat ? 1 : 0);
        return event;
    }

    static QYEvent* pointerEvent(int32_t type, Vector2 location, int32_t button = 0, uint32_t buttons = 0) {
        QYEvent* event = newEvent(type);
        QYEventSetLocation(event, location);
        QYEventSetMouseButton(event, button);
        QYEventSetMouseButtons(event, buttons);
        return event;
    }

    // Taking the recorded calls empties the record, so a bare call serves to forget earlier cursor
    // calls.
    static std::vector<std::string> cursorCalls() {
        std::vector<std::string> calls;
        for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls())
            if (call.call.rfind("SetCursor", 0) == 0) calls.push_back(call.call);
        return calls;
    }

    TemporaryFolder folder;
    WindowTestApp* app = nullptr;
};

// The focus reports among the application's events (the last tick after ticking stops is another).
std::vector<std::string> focusReports(WindowTestApp* app) {
    std::vector<std::string> reports;
    for (const std::string& event : app->events)
        if (event.rfind("focus", 0) == 0) reports.push_back(event);
    return reports;
}

// Runs the platform's main loop over the virtual clock for one simulated second of ticks. The loop
// looks for messages 32 times a pass, so each look moves the clock by only 5 microseconds: the
// due checks then come often enough for the ticks to keep their period.
int32_t updatesInOneSecond(WindowTestApp* app) {
    LARGE_INTEGER start{};
    QueryPerformanceCounter(&start);
    bool quitting = false;
    // A counter span of 1000000000 is one simulated second, and each look advances 5000, so about
    // 200000 looks pass before the quit.
    Win32HeadlessSetIdleHook([&] {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        if (now.QuadPart - start.QuadPart < 1000000000) {
            Win32AdvanceVirtualPerformanceCounter(5000);
        } else if (!quitting) {
            // The flag posts the quit only once, although the hook keeps running while the loop
            // winds down.
            quitting = true;
            PostQuitMessage(0);
        }
    });
    char program[] = "prog";
    char* argv[] = {program, nullptr};
    // run returns once the posted quit is handled; each update the application recorded counts as
    // one tick.
    app->run(1, argv);
    return int32_t(app->updates.size());
}

TEST_F(PuxWindowTest, TheWindowTicksAtTheTargetFrameRateWithTheIconAndTheScreenKeptAwake) {
    PuxPublicPreferences()->setInt("targetFrameRate", 30);
    const int32_t updates = updatesInOneSecond(app);
    // The first tick is due at once; the second second's first tick may just make it.
    EXPECT_GE(updates, 30);
    EXPECT_LE(updates, 31);

    std::vector<std::string> calls;
    for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls())
        calls.push_back(call.call);
    // A missing call gives calls.size(), so comparing with the size checks presence and comparing
    // two positions checks order.
    const auto position = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(position("SetIcon small IDR_MAINFRAME 32x32"), position("SetIcon big IDR_MAINFRAME 32x32"));
    EXPECT_LT(position("SetIcon big IDR_MAINFRAME 32x32"), long(calls.size()));
    EXPECT_LT(position("ScreenSaver disabled"), position("ScreenSaver enabled"));
    EXPECT_LT(position("ScreenSaver enabled"), long(calls.size()));
}

TEST_F(PuxWindowTest, TheDefaultFrameRateIsSixty) {
    const int32_t updates = updatesInOneSecond(app);
    EXPECT_GE(updates, 60);
    EXPECT_LE(updates, 61);
}

TEST_F(PuxWindowTest, WindowClassQueueAndFocusReports) {
    openWindow();
    EXPECT_EQ(GetClassLongPtrW(hwnd(), GCL_STYLE), ULONG_PTR(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HBRBACKGROUND),
              reinterpret_cast<ULONG_PTR>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(QYWindowControllerGetOptions(app->window), 0x44306DFu);
    EXPECT_EQ(QYWindowControllerGetTickPolicy(app->window), 1u);
    ASSERT_NE(PuxWindowControllerEventQueue(app->window), nullptr);

    // Before launch events are dropped at posting and again at the tick.
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    app->setLaunched(false);
    QYWindowControllerGetInterface(app->window)->handleEvent(app->window, keyEvent(QYEventKeyDown, 63));
    app->setLaunched(true);
    tick();
    EXPECT_TRUE(std::none_of(scene->calls.begin(), scene->calls.end(),
                             [](const std::string& call) { return call.rfind("key", 0) == 0; }));
    QYWindowControllerGetInterface(app->window)->handleEvent(app->window, keyEvent(QYEventKeyDown, 63));
    tick();
    // Posted after launch, key 63 reaches the scene at the tick as keyDown 97.
    EXPECT_NE(std::find(scene->calls.begin(), scene->calls.end(), "keyDown 97 0"), scene->calls.end());

    app->events.clear();
    // Minimizing reports focus lost and restoring reports it regained, each after a pump.
    Win32HeadlessWindowEvent(hwnd(), Win32HeadlessEvent::Minimized);
    pump();
    Win32HeadlessWindowEvent(hwnd(), Win32HeadlessEvent::Restored);
    pump();
    EXPECT_EQ(focusReports(app), (std::vector<std::string>{"focus 0", "focus 1"}));
}

TEST_F(PuxWindowTest, TheUIBackEndsStartWithTheWindowAndTakeEventsWhileAUIFrameCallbackIsSet) {
    openWindow();
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_STREQ(io.BackendPlatformName, "imgui_impl_puxnativeapp");
    EXPECT_STREQ(io.BackendRendererName, "imgui_impl_puxgraphics");

    app->handleEvent(keyEvent(QYEventKeyDown, 63));
    EXPECT_FALSE(io.KeysDown[63]) << "without a UI frame callback the UI sees nothing";
    app->uiFrameCallback = [] {};
    app->handleEvent(keyEvent(QYEventKeyDown, 63));
    EXPECT_TRUE(io.KeysDown[63]);

    // A window that is not the application's hands its events to the UI alone.
    QYWindowConfig config{};
    QYWindowControllerRegisterWindowClass(&config);
    config.width = 100;
    config.height = 100;
    QYWindowController* other = QYApplicationNewWindow(PuxWindowControllerClass(), &config);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(PuxWindowControllerEventQueue(other), nullptr);
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    app->uiFrameCallback = nullptr;
    QYWindowControllerGetInterface(other)->handleEvent(other, keyEvent(QYEventKeyDown, 65));
    QYWindowControllerGetInterface(other)->tick(other);
    // The UI sees key 65 although the UI frame callback was cleared, while the scene gets no key
    // call.
    EXPECT_TRUE(io.KeysDown[65]);
    EXPECT_TRUE(std::none_of(scene->calls.begin(), scene->calls.end(),
                             [](const std::string& call) { return call.rfind("key", 0) == 0; }));
    QYApplicationCloseWindow(other);
    KZRelease(other);
}

TEST_F(PuxWindowTest, DeactivationReportsFocusLostAndStopsTickingWithoutRunNoFocus) {
    openWindow();
    QYWindowControllerStartTicking(app->window);
    pump();
    app->events.clear();
    // Deactivation alone, with no focus loss from a minimize, must both report focus 0 and stop
    // the ticking started above.
    QYWindowControllerGetInterface(app->window)->applicationDidDeactivate(app->window);
    pump();
    EXPECT_EQ(focusReports(app), std::vector<std::string>{"focus 0"});
    EXPECT_FALSE(QYWindowControllerIsTicking(app->window));
}

TEST_F(PuxWindowTest, OnlyTheFirstDroppedPathArrivesWholeAtTheNextTick) {
    openWindow();
    // A first path of 400 characters must arrive whole, and the other two are not delivered.
    const std::string longPath = "/" + std::string(399, 'q');
    Win32HeadlessDropFiles(hwnd(), {longPath, "/b", "/c"});
    pump();
    EXPECT_TRUE(app->dropped.empty());
    // The drop is held until the tick; pumping alone delivers nothing.
    tick();
    EXPECT_EQ(app->dropped, std::vector<std::string>{longPath});
}

TEST_F(PuxWindowTest, TheCursorFollowsTheWinningSlotWhileTheMouseIsInside) {
    openWindow();
    QYWindowControllerGetInterface(app->window)->mouseDidEnter(app->window);
    cursorCalls();
    // Of the three requests, the middle one returns false and gives no SetCursor call; each
    // accepted one gives one.
    EXPECT_TRUE(PuxSetCursorRequest(3, 1));
    EXPECT_FALSE(PuxSetCursorRequest(1, 0));
    EXPECT_TRUE(PuxSetCursorRequest(-1, 1));
    EXPECT_EQ(cursorCalls(), (std::vector<std::string>{"SetCursor 32513", "SetCursor 32512"}));
    EXPECT_EQ(PuxCursorRequest(0), 1);
    EXPECT_EQ(app->cursorRequest(), 1);

    // The cursor is hidden while the mouse is inside; leaving the window brings back the default
    // cursor.
    app->setCursor(0, 1);
    EXPECT_EQ(cursorCalls(), std::vector<std::string>{"SetCursor hidden"});
    QYWindowControllerGetInterface(app->window)->mouseDidExit(app->window);
    EXPECT_EQ(cursorCalls(), std::vector<std::string>{"SetCursor 32512"});

    // A click re-applies the cursor once the tick has handled it.
    QYWindowControllerGetInterface(app->window)->mouseDidEnter(app->window);
    cursorCalls();
    QYWindowControllerGetInterface(app->window)
        ->handleEvent(app->window, pointerEvent(QYEventMouseDown, Vector2{0, 0}, 0));
    // The mouse-down is queued, so the hidden cursor is applied again only when the tick handles
    // it.
    tick();
    EXPECT_EQ(cursorCalls(), std::vector<std::string>{"SetCursor hidden"});
    // Resetting clears slot 1 to -1 and restores the default cursor.
    app->resetCursor();
    EXPECT_EQ(PuxCursorRequest(1), -1);
    EXPECT_EQ(cursorCalls(), std::vector<std::string>{"SetCursor 32512"});
}

TEST_F(PuxWindowTest, TheClipboardKeepsUnicodeTextAndAnEmptyOneReadsAsNull) {
    openWindow();
    app->setClipboardText(PuxNew<PuxString>("Grüße €"));
    PuxString* text = app->clipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->cString(), "Grüße €");
    // Setting an empty text and setting null both read back as null.
    app->setClipboardText(PuxEmptyString());
    EXPECT_EQ(app->clipboardText(), nullptr);
    app->setClipboardText(nullptr);
    EXPECT_EQ(app->clipboardText(), nullptr);
}

TEST_F(PuxWindowTest, KeysReachTheSceneWithTextInputEditingCodes) {
    openWindow();
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    // Text input is begun first, so editing keys also produce textInput calls.
    app->beginTextInput();
    // A held letter: the first press only, no text input; its repeats nothing.
    app->handleEvent(keyEvent(QYEventKeyDown, 63));
    app->handleEvent(keyEvent(QYEventKeyDown, 63, 0, true));
    // Backspace repeats its text input.
    app->handleEvent(keyEvent(QYEventKeyDown, 30));
    app->handleEvent(keyEvent(QYEventKeyDown, 30, 0, true));
    // Meta+V pastes; a key without an engine code gives nothing.
    app->handleEvent(keyEvent(QYEventKeyDown, 84, 0x40));
    app->handleEvent(keyEvent(QYEventKeyDown, 2));
    // The modifier 0x40 of the paste shows up as 524288 in the scene's calls, and the key-up's 0x1
    // as 65536; key 2 gives no call at all.
    app->handleEvent(keyEvent(QYEventKeyUp, 63, 0x1));
    const std::vector<std::string> expected = {"keyDownRaw 63 97 KeyA",
                                               "keyDown 97 0",
                                               "textInput (null) 141 0",
                                               "keyDownRaw 30 8 KeyBackspace",
                                               "keyDown 8 0",
                                               "textInput (null) 141 0",
                                               "textInput (null) 118 524288",
                                               "keyDownRaw 84 118 KeyV",
                                               "keyDown 118 524288",
                                               "keyUp 97 65536"};
    EXPECT_EQ(scene->calls, expected);
}

TEST_F(PuxWindowTest, PointerScrollTouchAndGamepadEventsReachTheScene) {
    openWindow();
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    // Two moves to the same place give a single pointerMoved, and both report (0, 0) as 640 360.
    app->handleEvent(pointerEvent(QYEventMouseMoved, Vector2{0, 0}));
    app->handleEvent(pointerEvent(QYEventMouseMoved, Vector2{0, 0}));
    app->handleEvent(pointerEvent(QYEventMouseDragged, Vector2{0, 0}, 0, 0x3));
    app->handleEvent(pointerEvent(QYEventMouseDown, Vector2{0, 0}, 2));
    app->handleEvent(pointerEvent(QYEventMouseDown, Vector2{0, 0}, 3));
    QYEvent* scroll = newEvent(QYEventScroll);
    // A horizontal delta of 0.005 gives no scroll call; only the vertical -0.02 reaches the scene.
    QYEventSetDelta(scroll, Vector2{0.005f, 0});
    app->handleEvent(scroll);
    QYEventSetDelta(scroll, Vector2{0, -0.02f});
    app->handleEvent(scroll);
    QYEvent* touch = pointerEvent(QYEventTouchBegan, Vector2{0, 0});
    QYEventSetTouchID(touch, 5);
    app->handleEvent(touch);
    QYEvent* stick = pointerEvent(QYEventGamepadStickMoved, Vector2{0.5f, -1});
    QYEventSetStick(stick, 2);
    app->handleEvent(stick);
    QYEvent* button = newEvent(QYEventGamepadButtonDown);
    QYEventSetGamepadButton(button, 5);
    app->handleEvent(button);
    // Of the two mouse-downs, of buttons 2 and 3, only one becomes a pointerDown.
    const std::vector<std::string> expected = {"pointerMoved 640 360",     "pointerDragged 640 360 1 1",
                                               "pointerDown 640 360 4 3",  "scrollWheel 0 -0.02 0",
                                               "pointerDown 640 360 33 5", "gamepadStickMoved 0 0 0.5 -1",
                                               "gamepadButton 16386 1"};
    EXPECT_EQ(scene->calls, expected);
}

TEST_F(PuxWindowTest, AResizeRecomputesTheMetricsAndStoresTheFrameAndACloseQuits) {
    openWindow();
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    // The window is made 1280 by 1024; the resize event then gives a design height of 960 and
    // stores the new size in the preferences.
    SetWindowPos(hwnd(), nullptr, 0, 0, 1280, 1024, SWP_NOMOVE | SWP_NOZORDER);
    app->handleEvent(newEvent(QYEventWindowResized));
    PuxPoint design{};
    PuxGetDesignSize(&design, 0);
    EXPECT_EQ(design.y, 960);
    const std::vector<std::string> expected = {"screenMetricsChanged", "windowFrameChanged 0 0 1280 1024",
                                               "windowFrameChanged 0 0 0 0"};
    EXPECT_EQ(scene->calls, expected);
    EXPECT_EQ(PuxPublicPreferences()->getPoint("windowSize", PuxPoint(0, 0)).y, 1024);

    // The scene's answer decides the close: false keeps the application running, true exits with
    // status 0.
    scene->quitAnswer = false;
    app->handleEvent(newEvent(QYEventWindowClose));
    EXPECT_TRUE(recordedExits().empty());
    scene->quitAnswer = true;
    app->handleEvent(newEvent(QYEventWindowClose));
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{0});
}

// A queued close that quits ends the tick there: the events after it and the frame are not run
// on the terminated application.
TEST_F(PuxWindowTest, AQuitAmongTheQueuedEventsEndsTheTick) {
    openWindow();
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    scene->quitAnswer = true;
    QYWindowControllerGetInterface(app->window)->handleEvent(app->window, newEvent(QYEventWindowClose));
    QYWindowControllerGetInterface(app->window)->handleEvent(app->window, keyEvent(QYEventKeyDown, 63));
    app->events.clear();
    tick();
    EXPECT_EQ(recordedExits(), std::vector<int32_t>{0});
    EXPECT_EQ(std::count(app->events.begin(), app->events.end(), "willTerminate"), 1);
    EXPECT_EQ(std::count(app->events.begin(), app->events.end(), "update"), 0);
}

TEST_F(PuxWindowTest, TheUiKeepsTheKeyboardAndIsInputDownFollowsTheDpad) {
    openWindow();
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    // The primary gamepad's stick is set and snapshotted, so isInputDown reads 16401 down and
    // 16403 up in both gamepad modes.
    QYGamepad* gamepad = QYWindowControllerGetPrimaryGamepad(app->window);
    QYGamepadSetStickDirection(gamepad, 0, 1, 0);
    QYGamepadSnapshot(gamepad);
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        app->gamepadMode = mode;
        EXPECT_TRUE(app->isInputDown(16401));
        EXPECT_FALSE(app->isInputDown(16403));
    }
    // While the UI wants the keyboard, keys never reach the scene and isInputDown reports 16401
    // up; the flag is restored afterwards.
    ImGui::GetIO().WantCaptureKeyboard = true;
    app->handleEvent(keyEvent(QYEventKeyDown, 63));
    EXPECT_TRUE(scene->calls.empty());
    EXPECT_FALSE(app->isInputDown(16401));
    ImGui::GetIO().WantCaptureKeyboard = false;
}

TEST_F(PuxWindowTest, PollingReportsEdgesLeftRightUpDownAndTheStickDrivesTheDpadInGamepadMode) {
    openWindow();
    PuxRecordingScene* scene = new PuxRecordingScene();
    PuxBaseScene::setRunningScene(scene, nullptr);
    QYGamepad* gamepad = QYWindowControllerGetPrimaryGamepad(app->window);
    QYGamepadSetStickDirection(gamepad, 0, -1, 1);
    QYGamepadSnapshot(gamepad);
    // Between the two snapshots the stick turns from (-1, 1) to (1, -1); the first poll reports
    // two presses, the second the two releases and two new presses.
    app->pollGamepad(0, 16400);
    QYGamepadSetStickDirection(gamepad, 0, 1, -1);
    QYGamepadSnapshot(gamepad);
    app->pollGamepad(0, 16400);
    const std::vector<std::string> expected = {"gamepadButton 16403 1", "gamepadButton 16400 1",
                                               "gamepadButton 16403 0", "gamepadButton 16401 1",
                                               "gamepadButton 16400 0", "gamepadButton 16402 1"};
    EXPECT_EQ(scene->calls, expected);

    scene->calls.clear();
    app->gamepadMode = 1;
    QYGamepadSetStickDirection(gamepad, 1, 1, 0);
    QYGamepadSnapshot(gamepad);
    // In gamepad mode 1, a frame update reports the moved stick as presses of 16401 and 16405.
    app->frameUpdate();
    EXPECT_NE(std::find(scene->calls.begin(), scene->calls.end(), "gamepadButton 16401 1"),
              scene->calls.end());
    EXPECT_NE(std::find(scene->calls.begin(), scene->calls.end(), "gamepadButton 16405 1"),
              scene->calls.end());
}

TEST_F(PuxWindowTest, GamepadOptionsAreClampedStoredAndApplied) {
    openWindow();
    QYGamepad* gamepad = QYWindowControllerGetPrimaryGamepad(app->window);
    EXPECT_FALSE(app->isGamepadConnected());
    EXPECT_STREQ(app->gamepadName()->cString(), "");

    // The threshold is kept off the extremes: 0 becomes a press threshold of 1/255 on buttons 11
    // and 14, and 1 becomes 254/255.
    app->setTriggerThreshold(0);
    EXPECT_EQ(app->triggerThreshold(), 0);
    EXPECT_FLOAT_EQ(gamepad->buttons[11].pressThreshold, 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(gamepad->buttons[14].pressThreshold, 1.0f / 255.0f);
    app->setTriggerThreshold(1);
    EXPECT_FLOAT_EQ(gamepad->buttons[14].pressThreshold, 254.0f / 255.0f);
    // Dead zones are clamped to 0 through 1: -0.5 gives 0 and 2 gives 1, which reaches the
    // gamepad's stick 1.
    app->setLeftStickDeadzone(-0.5f);
    EXPECT_EQ(app->leftStickDeadzone(), 0);
    app->setLeftStickDeadzone(2);
    EXPECT_EQ(app->leftStickDeadzone(), 1);
    EXPECT_FLOAT_EQ(gamepad->sticks[1][0].deadZone, 1);
    app->setRightStickDeadzone(0.25f);
    EXPECT_FLOAT_EQ(gamepad->sticks[2][1].deadZone, 0.25f);

    // A gamepad that connects gets the dead zones at the next tick.
    PuxPublicPreferences()->setFloat("triggerThreshold", 0);
    // Giving the gamepad a player index makes it connect, and the tick then applies the stored
    // threshold of 0 as 1/255.
    QYGamepadSetPlayerIndex(gamepad, 0);
    app->tick();
    EXPECT_FLOAT_EQ(gamepad->buttons[11].pressThreshold, 1.0f / 255.0f);

    const float pattern[3] = {1, 0.5f, 0};
    // The three-step pattern becomes an envelope of three floats; a strength of 0 clears it.
    app->playRumble(1, 0.75f, pattern, 3);
    ASSERT_NE(gamepad->motors[0].envelope, nullptr);
    EXPECT_EQ(KZNumberGetEncoding(gamepad->motors[0].envelope), KZEncode(KZEncodingTypeFloat, 3));
    app->playRumble(1, 0, pattern, 3);
    EXPECT_EQ(gamepad->motors[0].envelope, nullptr);
}

TEST_F(PuxWindowTest, TheFoundationsRumbleRunsTheStrengthForTheDuration) {
    openWindow();
    QYGamepad* gamepad = QYWindowControllerGetPrimaryGamepad(app->window);
    QYGamepadSetPlayerIndex(gamepad, 0);
    PuxAppInterface* running = PuxRunningApp();
    ASSERT_NE(running, nullptr);

    // A strength of 0.75 for 2.5 gives a one-float envelope of 0.75 spanning 2.5 between start and
    // end.
    running->playRumble(1, 0.75f, 2.5f);
    const QYGamepadMotor& motor = gamepad->motors[0];
    ASSERT_NE(motor.envelope, nullptr);
    EXPECT_DOUBLE_EQ(motor.end - motor.start, 2.5);
    EXPECT_EQ(KZNumberGetEncoding(motor.envelope), KZEncode(KZEncodingTypeFloat, 1));
    EXPECT_FLOAT_EQ(*static_cast<const float*>(KZNumberGetValuePtr(motor.envelope)), 0.75f);

    struct Stop {
        float strength;
        float duration;
    };
    // A zero duration, a zero strength, a negative duration and a NaN duration each clear the
    // running rumble.
    for (const Stop& stop : {Stop{0.75f, 0}, Stop{0, 2}, Stop{0.75f, -1}, Stop{0.75f, std::nanf("")}}) {
        running->playRumble(1, 0.75f, 2.5f);
        running->playRumble(1, stop.strength, stop.duration);
        EXPECT_EQ(gamepad->motors[0].envelope, nullptr) << stop.strength << " for " << stop.duration;
    }
}

TEST_F(PuxWindowTest, DamagedStoredWindowFramesFallBackToSafeSizes) {
    const float nan = std::nanf("");
    struct Case {
        PuxPoint storedPosition;
        PuxPoint storedSize;
        PuxPoint expectedSize;
    };
    // On a 1920 by 1080 monitor: NaN or huge sizes fall back to 1280 by 720, 0 by 0 gives 640 by
    // 360, a bad width alone becomes 640 while 500 stays, and a NaN height brings back the whole
    // default.
    const Case cases[] = {
        {PuxPoint(nan, nan), PuxPoint(nan, nan), PuxPoint(1280, 720)},
        {PuxPoint(1e30f, -1e30f), PuxPoint(1e30f, 1e30f), PuxPoint(1280, 720)},
        {PuxPoint(10, 10), PuxPoint(0, 0), PuxPoint(640, 360)},
        {PuxPoint(10, 10), PuxPoint(-50, 500), PuxPoint(640, 500)},
        {PuxPoint(10, 10), PuxPoint(800, nan), PuxPoint(1280, 720)},
    };
    Win32HeadlessSetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
    for (const Case& c : cases) {
        PuxPublicPreferences()->setPoint("windowPosition", c.storedPosition);
        PuxPublicPreferences()->setPoint("windowSize", c.storedSize);
        ASSERT_TRUE(app->createWindow(PuxPoint(1280, 720), PuxPoint(0, 0), PuxPoint(1280, 720), 0));
        const PuxPoint size = app->windowSize();
        EXPECT_EQ(size.x, c.expectedSize.x) << c.storedSize.x << " x " << c.storedSize.y;
        EXPECT_EQ(size.y, c.expectedSize.y) << c.storedSize.x << " x " << c.storedSize.y;
        PuxPoint design{};
        PuxGetDesignSize(&design, 0);
        EXPECT_TRUE(std::isfinite(design.x) && std::isfinite(design.y) && design.x > 0 && design.y > 0);
        const PuxPoint position = app->windowPosition();
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
        // The window is closed each round so the next createWindow reads the next stored frame.
        app->closeWindow();
    }
}

TEST_F(PuxWindowTest, RenderResolutionQualityAndAssetClass) {
    PuxPublicPreferences()->setPoint("renderResolution", PuxPoint(100, 0));
    // A stored 100 by 0 resolution comes back as 320 by 240.
    EXPECT_EQ(app->renderResolution().x, 320);
    EXPECT_EQ(app->renderResolution().y, 240);
    PuxPublicPreferences()->setPoint("renderResolution", PuxPoint(0, 0));
    app->setRenderQuality(0);
    // With no stored resolution and quality 0, the width is 1280 and asset class 0.
    EXPECT_EQ(app->renderResolution().x, 1280);
    EXPECT_EQ(PuxAssetQualityClass(), 0);

    // Quality 3 needs both a large texture size and 4 GiB of memory for asset class 2.
    Win32SetInstalledMemoryAnswer(4ull << 20);
    app->setRenderQuality(3);
    EXPECT_EQ(PuxAssetQualityClass(), 2);
    Win32SetInstalledMemoryAnswer((4ull << 20) - 1);
    app->updateRenderScale();
    EXPECT_EQ(PuxAssetQualityClass(), 1);
}

// Only the profile differs: a largest texture of 2048, which SetUp's call to profile() picks up.
class PuxSmallTextureWindowTest : public PuxWindowTest {
protected:
    QYTestGraphicsProfile profile() override {
        QYTestGraphicsProfile small;
        small.maxTextureSize = 2048;
        return small;
    }
};

TEST_F(PuxSmallTextureWindowTest,
       AHighMonitorWithSmallTexturesGivesQualityTwoOnceAndAStoredPlaceOffScreenIsIgnored) {
    Win32HeadlessSetMonitors({{{0, 0, 2560, 1440}, {0, 0, 2560, 1440}}});
    openWindow();
    // Clearing the cache and the stored value forces a new choice, which on the 2560 by 1440
    // monitor is 2 and is stored.
    app->renderQualityCache = -1;
    PuxPublicPreferences()->setInt("renderQuality", -1);
    EXPECT_EQ(app->renderQuality(), 2);
    EXPECT_EQ(PuxPublicPreferences()->getInt("renderQuality", -1), 2);
    PuxPublicPreferences()->setInt("renderQuality", 4);
    // With the choice cached, a later stored 4 is not taken up.
    EXPECT_EQ(app->renderQuality(), 2);
    app->closeWindow();

    Win32HeadlessSetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
    PuxPublicPreferences()->setPoint("windowPosition", PuxPoint(5000, 5000));
    // A stored position of 5000, 5000 lies off the 1920 by 1080 monitor, so the new window opens
    // on it instead.
    ASSERT_TRUE(app->createWindow(PuxPoint(1280, 720), PuxPoint(0, 0), PuxPoint(1280, 720), 0));
    const PuxPoint position = app->windowPosition();
    EXPECT_LT(position.x, 1920);
    EXPECT_LT(position.y, 1080);
    EXPECT_EQ(PuxScreenDPI(), 96);
}

} // namespace

namespace {

// Runs without the window fixture, so the pool and the SDL back end are set up and torn down here;
// the dummy video driver is chosen before the back end starts.
TEST(PuxClipboardSdlTest, TextSurvivesTheRoundTripUnderTheDummyDriver) {
    PuxAutoreleasePoolSetUpThread();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(Win32StartSdlBackEnd()) << SDL_GetError();
    EXPECT_TRUE(PuxSetClipboardText(nullptr, PuxNew<PuxString>("Grüße €")));
    PuxString* text = PuxClipboardText(nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->cString(), "Grüße €");
    // An empty text is accepted but reads back as null, as in the headless clipboard test.
    EXPECT_TRUE(PuxSetClipboardText(nullptr, PuxEmptyString()));
    EXPECT_EQ(PuxClipboardText(nullptr), nullptr);
    Win32StopBackEnd();
    PuxAutoreleasePoolDrainAll();
}

} // namespace
