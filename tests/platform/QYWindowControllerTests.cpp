// The window controller on the Win32 stand-in's headless back end with the recording graphics
// device: placement and creation, geometry and title, renderer creation and render-target sizing,
// fullscreen across deactivation, the activation policy defaults, the ticking flag, the gamepad
// slot check, window events and closing.
#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYMouse.h"
#include "platform/QYRecordingGraphics.h"
#include "platform/QYRecordingGraphicsPrivate.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYTouch.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZString.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drops the test's reference with KZRelease, so a unique_ptr holding a controller or a device
// releases it when it goes out of scope.
struct WindowControllerReleaser {
    void operator()(void* object) const { KZRelease(object); }
};
using WindowControllerOwned = std::unique_ptr<void, WindowControllerReleaser>;

std::string windowControllerTrace() {
    // This helper receives a reference to the trace that it must drop, so the text is copied into
    // a std::string before the release.
    KZString* text = QYRecordingGraphicsCopyTrace();
    std::string copy = KZStringGetCStringPtr(text);
    KZRelease(text);
    return copy;
}

// What the test subclass's overrides saw, shared by every instance.
struct Observed {
    int didLoad = 0;
    int willClose = 0;
    int windowProcCalls = 0;
    int resizes = 0;
    // Set by windowDidLoad, to show that the handle is already stored on the controller when
    // loading runs.
    HWND windowAtLoad = nullptr;
    std::vector<std::pair<int32_t, void*>> events; // type and data
    void* deviceForLoad = nullptr;                 // when set, windowDidLoad makes a renderer with it
};

Observed& observed() {
    // A function-local static lets the plain-function overrides, which get no context pointer,
    // write where the tests read. SetUp replaces it with a fresh Observed before each test.
    static Observed state;
    return state;
}

// The subclass overrides a few operations and calls the defaults by their names.
LRESULT countingWindowProc(QYWindowController* controller, UINT message, WPARAM wParam, LPARAM lParam) {
    // Each message is counted and then passed to the default procedure, so the window still gets
    // its normal handling.
    observed().windowProcCalls += 1;
    return QYWindowControllerWindowProc(controller, message, wParam, lParam);
}

void windowControllerRecordEvent(QYWindowController*, QYEvent* event) {
    // Events are only recorded; the default handler is not called.
    observed().events.emplace_back(QYEventGetType(event), QYEventGetData(event));
}

void loadWindow(QYWindowController* controller) {
    observed().didLoad += 1;
    observed().windowAtLoad = controller->hWnd;
    // With a device set, the renderer is made while the window is still being created. The
    // empty-first-frame test depends on this.
    if (observed().deviceForLoad != nullptr) {
        QYWindowControllerSetGraphicsDevice(controller, observed().deviceForLoad);
        QYWindowControllerCreateRenderer(controller, 0, 1, 0, 0, 0);
    }
}

void closeWindow(QYWindowController* controller) {
    observed().willClose += 1;
    // Counts the call, then runs the default so the controller's own closing steps still happen.
    QYWindowControllerWindowWillClose(controller);
}

void resizeWindow(QYWindowController* controller) {
    observed().resizes += 1;
    QYWindowControllerWindowDidResize(controller);
}

// Fills an interface for the controller selector with five overrides and installs it on the class,
// then releases the local reference.
void installOverrides(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    auto* slots = reinterpret_cast<QYWindowControllerInterface*>(interface);
    slots->windowProc = countingWindowProc;
    slots->handleEvent = windowControllerRecordEvent;
    slots->windowDidLoad = loadWindow;
    slots->windowWillClose = closeWindow;
    slots->windowDidResize = resizeWindow;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

KZClass* windowControllerTestControllerClass() {
    // The class is built once, on first use, as a subclass of QYWindowControllerClass whose setup
    // callback installs the overrides.
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "QYTestWindowController", QYWindowControllerClass, 0, 0, nullptr, nullptr, installOverrides};
    return KZGetLazyClass(&lazy, definition);
}

// A gamepad that counts the two reset slots instead of resetting.
struct GamepadCalls {
    int disconnects = 0;
    int resets = 0;
};

GamepadCalls& gamepadCalls() {
    static GamepadCalls calls;
    return calls;
}

// Neither gamepad override calls the default, so gamepad state stays as it was and only the counts
// change.
void countDisconnect(QYGamepad*) {
    gamepadCalls().disconnects += 1;
}

void countReset(QYGamepad*) {
    gamepadCalls().resets += 1;
}

void installGamepadOverrides(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGamepad());
    auto* slots = reinterpret_cast<QYGamepadInterface*>(interface);
    slots->disconnect = countDisconnect;
    slots->reset = countReset;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

KZClass* countingGamepadClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{"QYTestCountingGamepad", QYGamepadClass, 0, 0, nullptr, nullptr,
                                              installGamepadOverrides};
    return KZGetLazyClass(&lazy, definition);
}

void windowControllerPumpMessages() {
    MSG message{};
    // PM_REMOVE takes each queued message off the queue after it is dispatched to its window
    // procedure. The loop ends once the queue is empty.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

QYWindowController* asController(const WindowControllerOwned& owned) {
    return static_cast<QYWindowController*>(owned.get());
}

class WindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        QYInstallGraphicsServices(nullptr);
        QYRecordingGraphicsClearTrace();
        QYReportRecorderClear();
        // Reset before any window exists, so every count in a test starts from zero.
        observed() = Observed{};
        // Registration also writes the default configuration into config, which tests adjust
        // before calling newWindow.
        QYWindowControllerRegisterWindowClass(&config);
    }

    void TearDown() override { Win32StopBackEnd(); }

    WindowControllerOwned newController(KZClass* cls = windowControllerTestControllerClass()) {
        // The default class is the test subclass, so the overrides are active. Passing
        // QYWindowControllerClass() gives a controller with only the default behaviour.
        return WindowControllerOwned(KZInit(KZAlloc(cls, 0)));
    }

    // A controller with its window made from the configuration.
    WindowControllerOwned newWindow() {
        WindowControllerOwned controller = newController();
        // This uses EXPECT rather than ASSERT, because gtest's ASSERT macros only work in
        // functions returning void.
        EXPECT_NE(QYWindowControllerCreateWindow(asController(controller), &config), nullptr);
        return controller;
    }

    WindowControllerOwned newDevice(QYRecordingRenderTargetKind kind) {
        // The render-target kind decides which back-end calls show up in the trace.
        WindowControllerOwned device(QYRecordingGraphicsNewDevice(2.0f));
        QYRecordingGraphicsDeviceSetRenderTargetKind(device.get(), kind);
        return device;
    }

    // Zero-initialised here, then filled with defaults by the registration in SetUp.
    QYWindowConfig config{};
};

TEST_F(WindowControllerTest, RegisteringWritesTheDefaults) {
    EXPECT_EQ(std::u16string(config.className), u"QYDefaultWindowClass");
    EXPECT_STREQ(config.title, "");
    // INT32_MIN in the position asks for a centred window, as the placement tests show.
    EXPECT_EQ(config.x, INT32_MIN);
    EXPECT_EQ(config.y, INT32_MIN);
    EXPECT_EQ(config.width, 640);
    EXPECT_EQ(config.height, 480);
    EXPECT_EQ(config.minWidth, 320);
    EXPECT_EQ(config.minHeight, 240);
    EXPECT_EQ(config.contentRect.right, 0);
    EXPECT_EQ(config.style, 0xCF0000u);
    EXPECT_EQ(config.exStyle, 0x40000u);
    EXPECT_EQ(config.instance, GetModuleHandleW(nullptr));
    EXPECT_EQ(config.parent, nullptr);
    EXPECT_EQ(config.menu, nullptr);
    EXPECT_EQ(config.showCommand, SW_SHOWNORMAL);
    EXPECT_TRUE(config.touch);
    EXPECT_EQ(config.touchFlags, 0u);

    // A second registration keeps the class and writes the defaults again.
    config.width = 1;
    QYWindowControllerRegisterWindowClass(&config);
    EXPECT_EQ(config.width, 640);
    QYWindowControllerRegisterWindowClass(nullptr);
}

TEST_F(WindowControllerTest, ANewControllerHasItsInitialState) {
    // Uses the plain class, so none of the test overrides run.
    WindowControllerOwned controller = newController(QYWindowControllerClass());
    QYWindowController* c = asController(controller);
    EXPECT_EQ(c->tickRate, 60u);
    // This option word is also what a null controller reports.
    EXPECT_EQ(c->options, 0x64100BFu);
    EXPECT_EQ(c->tickPolicy, 0u);
    EXPECT_EQ(c->hWnd, nullptr);
    // The raw-input buffer is allocated at initialisation, before any window exists.
    EXPECT_NE(c->rawInputBuffer, nullptr);
    EXPECT_FALSE(QYWindowControllerIsTicking(c));
}

TEST_F(WindowControllerTest, ACentredWindowSitsInTheMiddleOfThePrimaryMonitor) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(c->hWnd, &origin));
    // Centred on the 1920×1080 monitor: (1920 − 640)/2 = 640 and (1080 − 480)/2 = 300.
    EXPECT_EQ(origin.x, 640);
    EXPECT_EQ(origin.y, 300);
    EXPECT_EQ(c->clientRect.right, 640);
    EXPECT_EQ(c->clientRect.bottom, 480);
    // The screen rectangle is the client area in screen coordinates, as floats.
    const QYWindowRect screen = QYWindowControllerGetScreenRect(c);
    EXPECT_EQ(screen.x, 640.0f);
    EXPECT_EQ(screen.y, 300.0f);
    EXPECT_EQ(screen.width, 640.0f);
    EXPECT_EQ(screen.height, 480.0f);
}

TEST_F(WindowControllerTest, PlacementFollowsTheRecordOrFallsBackWithoutMonitorInformation) {
    struct Case {
        const char* name;
        bool monitors;
        int32_t x, y;
        LONG expectedX, expectedY;
    };
    // INT32_MIN in x alone centres both axes, so the given y of 20 becomes 300. That is (1080 −
    // 480)/2 on the full monitor, not on the 1040-high work area. Without any monitor information
    // the window falls back to (100, 100).
    const Case cases[] = {
        {"given position", true, 10, 20, 10, 20},
        {"only x centred", true, INT32_MIN, 20, 640, 300},
        {"no monitor information", false, INT32_MIN, INT32_MIN, 100, 100},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each row replaces the monitor list before it creates its window.
        Win32HeadlessSetMonitors(
            test.monitors ? std::vector<Win32HeadlessMonitor>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}}
                          : std::vector<Win32HeadlessMonitor>{});
        config.x = test.x;
        config.y = test.y;
        WindowControllerOwned controller = newWindow();
        POINT origin{0, 0};
        ASSERT_TRUE(ClientToScreen(asController(controller)->hWnd, &origin));
        EXPECT_EQ(origin.x, test.expectedX);
        EXPECT_EQ(origin.y, test.expectedY);
    }
}

TEST_F(WindowControllerTest, CreationLoadsShowsAndRegistersTheWindowForInput) {
    config.minWidth = 400;
    config.minHeight = 300;
    config.contentRect = RECT{1, 2, 3, 4};
    config.touchFlags = 0x2;
    // Taking the calls now discards the ones recorded earlier, so the later take sees only this
    // window's calls.
    Win32HeadlessTakeCalls();
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);

    EXPECT_EQ(observed().didLoad, 1);
    EXPECT_EQ(observed().windowAtLoad, c->hWnd);
    EXPECT_EQ(c->minWidth, 400);
    EXPECT_EQ(c->minHeight, 300);
    // The content rectangle is copied from the configuration into the controller.
    EXPECT_EQ(QYWindowControllerGetContentRect(c).bottom, 4);
    EXPECT_EQ(QYWindowControllerGetInstance(c), GetModuleHandleW(nullptr));
    EXPECT_GT(observed().windowProcCalls, 0);
    // Creation turns on mouse-in-pointer and registers the window for touch with the configured
    // flags, 0x2 here.
    EXPECT_TRUE(IsMouseInPointerEnabled());
    ULONG touchFlags = 0;
    EXPECT_TRUE(IsTouchWindow(c->hWnd, &touchFlags));
    EXPECT_EQ(touchFlags, 0x2u);

    bool shown = false;
    for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls())
        shown = shown || (call.window == c->hWnd && call.call == "ShowWindow 1");
    EXPECT_TRUE(shown);
    // The default options do not ask for raw mouse input.
    UINT count = 0;
    GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE));
    EXPECT_EQ(count, 0u);
}

TEST_F(WindowControllerTest, RawMouseInputIsRegisteredForTheWindowWhenAsked) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    // Setting the option registers one raw device for the window: usage page 1 with usage 2, the
    // generic mouse, with no flags.
    QYWindowControllerSetOptions(c, QYWindowControllerDefaultOptions | QYWindowOptionRawMouse);
    RAWINPUTDEVICE devices[2]{};
    UINT count = 2;
    ASSERT_EQ(GetRegisteredRawInputDevices(devices, &count, sizeof(RAWINPUTDEVICE)), 1u);
    EXPECT_EQ(devices[0].usUsagePage, 1);
    EXPECT_EQ(devices[0].usUsage, 2);
    EXPECT_EQ(devices[0].dwFlags, 0u);
    EXPECT_EQ(devices[0].hwndTarget, c->hWnd);
    // No reports means the registration raised no error.
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(WindowControllerTest, ARendererMadeWhileLoadingDrawsTheEmptyFirstFrame) {
    WindowControllerOwned device = newDevice(QYRecordingRenderTargetKind::Plain);
    observed().deviceForLoad = device.get();
    WindowControllerOwned controller = newWindow();
    const std::string lines = windowControllerTrace();
    // The two lines must be adjacent: rendering the empty frame begins a frame on the target
    // straight away.
    EXPECT_NE(lines.find("QYRendererRenderEmptyFrame(QYRecordingRenderer, QYRecordingRenderTarget)\n"
                         "beginFrame(QYRecordingRenderTarget)\n"),
              std::string::npos)
        << lines;
}

TEST_F(WindowControllerTest, TheTitleReachesTheWindowAsWritten) {
    // The literal is split because a hexadecimal escape takes every hex digit that follows it, and
    // 'e' is one.
    config.title = "Gr\xC3\xBC\xC3\x9F"
                   "e";
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    char16_t title[64] = {};
    GetWindowTextW(c->hWnd, title, 64);
    // The UTF-8 title reaches the window as UTF-16.
    EXPECT_EQ(std::u16string(title), u"Gr\u00FC\u00DFe");

    QYWindowControllerSetTitle(c, "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE");
    GetWindowTextW(c->hWnd, title, 64);
    // The four-byte character becomes a surrogate pair.
    EXPECT_EQ(std::u16string(title), u"\u65E5\u672C \U0001F3AE");
    QYWindowControllerSetTitle(c, nullptr);
    // A null title clears the text, and a null controller is ignored.
    EXPECT_EQ(GetWindowTextLengthW(c->hWnd), 0);
    QYWindowControllerSetTitle(nullptr, "x");
}

TEST_F(WindowControllerTest, ALongTitleIsCutToWholeCharactersIn128Units) {
    // 126 ASCII letters and then a character of two units: only the letters fit before the end.
    std::string longTitle(126, 'a');
    longTitle += "\xF0\x9F\x8E\xAE";
    config.title = longTitle.c_str();
    WindowControllerOwned controller = newWindow();
    char16_t title[256] = {};
    // 126 letters plus the two-unit character would make 128 units. The whole character is dropped
    // rather than keeping half of its pair.
    EXPECT_EQ(GetWindowTextW(asController(controller)->hWnd, title, 256), 126);
    EXPECT_EQ(std::u16string(title), std::u16string(126, u'a'));
}

TEST_F(WindowControllerTest, GeometryAccessorsReadTheWindowAndItsMonitor) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    // Fractions are cut, not rounded: 100.7, 50.2 and 800.9 become 100, 50 and 800.
    QYWindowControllerSetFrame(c, QYWindowRect{100.7f, 50.2f, 800.9f, 600.0f});
    const QYWindowRect screen = QYWindowControllerGetScreenRect(c);
    EXPECT_EQ(screen.x, 100.0f);
    EXPECT_EQ(screen.y, 50.0f);
    EXPECT_EQ(screen.width, 800.0f);
    EXPECT_EQ(screen.height, 600.0f);

    // SetWindowRect places the outer rectangle, which GetWindowRect reads back.
    QYWindowControllerSetWindowRect(c, QYWindowRect{30.0f, 40.0f, 320.0f, 240.0f});
    const QYWindowRect window = QYWindowControllerGetWindowRect(c);
    EXPECT_EQ(window.x, 30.0f);
    EXPECT_EQ(window.width, 320.0f);

    // Ignored while the window is fullscreen.
    QYWindowControllerSetFullscreen(c, true);
    QYWindowControllerSetWindowRect(c, QYWindowRect{0.0f, 0.0f, 500.0f, 500.0f});
    QYWindowControllerSetFrame(c, QYWindowRect{0.0f, 0.0f, 500.0f, 500.0f});
    // Neither setter changed the window while it was fullscreen, so the width stays at 320.
    EXPECT_EQ(QYWindowControllerGetWindowRect(c).width, 320.0f);

    const QYWindowRect monitor = QYWindowControllerGetMonitorRect(c);
    EXPECT_EQ(monitor.x, 0.0f);
    EXPECT_EQ(monitor.width, 1920.0f);
    EXPECT_EQ(monitor.height, 1080.0f);
    // The headless monitor reports 96 DPI.
    EXPECT_EQ(QYWindowControllerGetDPI(c), 96u);
}

TEST_F(WindowControllerTest, TheLargestMonitorSizeTakesEachDimensionSeparately) {
    Win32HeadlessSetMonitors(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 3200, 1440}, {1920, 0, 3200, 1400}}});
    WindowControllerOwned controller = newWindow();
    const Vector2 largest = QYWindowControllerGetLargestMonitorSize(asController(controller));
    // Each dimension takes its own largest value. The width of 1920 comes from the first monitor,
    // since the second is 1280 wide, and the height of 1440 comes from the second. The result is a
    // size neither monitor has.
    EXPECT_EQ(largest.x, 1920.0f);
    EXPECT_EQ(largest.y, 1440.0f);
}

TEST_F(WindowControllerTest, NormalizedAndClientPointsConvertBothWays) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    struct Case {
        Vector2 normalized;
        Vector2 client;
    };
    // Normalised x runs from -1 to 1, left to right, and y from 1 to -1, top to bottom. So (0.5,
    // 0.5) maps to x = 1.5/2·640 = 480 and y = 0.5/2·480 = 120.
    const Case cases[] = {
        {{-1.0f, 1.0f}, {0.0f, 0.0f}},
        {{1.0f, -1.0f}, {640.0f, 480.0f}},
        {{0.0f, 0.0f}, {320.0f, 240.0f}},
        {{0.5f, 0.5f}, {480.0f, 120.0f}},
    };
    for (const Case& test : cases) {
        const Vector2 client = QYWindowControllerNormalizedToClientPoint(c, test.normalized);
        EXPECT_FLOAT_EQ(client.x, test.client.x);
        EXPECT_FLOAT_EQ(client.y, test.client.y);
        const Vector2 back = QYWindowControllerClientToNormalizedPoint(c, test.client);
        EXPECT_FLOAT_EQ(back.x, test.normalized.x);
        EXPECT_FLOAT_EQ(back.y, test.normalized.y);
    }

    // A resize reads the new client area, with or without a render target.
    SetWindowPos(c->hWnd, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // WindowDidResize is called by hand after SetWindowPos, and the conversions then use 320×240.
    QYWindowControllerWindowDidResize(c);
    const Vector2 corner = QYWindowControllerNormalizedToClientPoint(c, Vector2{1.0f, -1.0f});
    EXPECT_EQ(corner.x, 320.0f);
    EXPECT_EQ(corner.y, 240.0f);

    // A controller without a client area answers the middle instead of dividing by zero.
    WindowControllerOwned empty = newController();
    const Vector2 middle =
        QYWindowControllerClientToNormalizedPoint(asController(empty), Vector2{5.0f, 5.0f});
    EXPECT_EQ(middle.x, 0.0f);
    EXPECT_EQ(middle.y, 0.0f);
}

TEST_F(WindowControllerTest, MinimisedIsReadFromThePlacement) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    EXPECT_FALSE(QYWindowControllerIsMinimized(c));
    // The state is read from the window placement, so ShowWindow alone changes the answer.
    ShowWindow(c->hWnd, SW_MINIMIZE);
    EXPECT_TRUE(QYWindowControllerIsMinimized(c));
    ShowWindow(c->hWnd, SW_RESTORE);
    EXPECT_FALSE(QYWindowControllerIsMinimized(c));
}

TEST_F(WindowControllerTest, FocusFollowsTheWindow) {
    WindowControllerOwned first = newWindow();
    // The window created last has focus, and MakeFocused moves focus back to the first one.
    WindowControllerOwned second = newWindow();
    EXPECT_TRUE(QYWindowControllerHasFocus(asController(second)));
    QYWindowControllerMakeFocused(asController(first));
    EXPECT_TRUE(QYWindowControllerHasFocus(asController(first)));
    EXPECT_FALSE(QYWindowControllerHasFocus(asController(second)));
}

TEST_F(WindowControllerTest, AVulkanTargetIsSetUpInOrderUnderOneWriteLock) {
    WindowControllerOwned device = newDevice(QYRecordingRenderTargetKind::Vulkan);
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    QYWindowControllerSetGraphicsDevice(c, device.get());
    QYRecordingGraphicsClearTrace();
    // All five arguments appear in the trace: the first in NewRenderer, the next three as the
    // colour, depth and stencil formats (1 0 0), and the last as the multisample level.
    QYWindowControllerCreateRenderer(c, 0, 1, 0, 0, 0);

    const char* target = "QYRecordingVulkanRenderTarget";
    // Fullscreen is set before the write lock is taken. The window, size, textures and multisample
    // level are all set under one lock, and commit follows the unlock.
    const std::string expected =
        std::string("QYGraphicsDeviceNewRenderer(QYRecordingGraphicsDevice, 0)\n") +
        "QYGraphicsDeviceNewRenderTarget(QYRecordingGraphicsDevice)\n" +
        "QYVulkanRenderTargetSetFullscreen(" + target + ", 0, 1)\n" + "QYGraphicsResourceLock(" + target +
        ", write)\n" + "QYVulkanRenderTargetSetWindow(" + target + ", window)\n" +
        "QYRenderTargetApplySize(" + target + ", 640, 480, 1)\n" + "QYRenderTargetSetColorTexture(" + target +
        ", 1, null)\n" + "QYRenderTargetSetDepthTexture(" + target + ", 0, null)\n" +
        "QYRenderTargetSetStencilTexture(" + target + ", 0, null)\n" + "QYRenderTargetSetMultisampleLevel(" +
        target + ", 0)\n" + "QYGraphicsResourceUnlock(" + target + ")\n" + "commit(" + target +
        ", 640x480, scale 1, formats 1 0 0, multisample 0)\n";
    EXPECT_EQ(windowControllerTrace(), expected);

    const auto* recording = static_cast<QYRecordingRenderTarget*>(QYWindowControllerGetRenderTarget(c));
    ASSERT_NE(recording, nullptr);
    // windowValue stays 0, while window and instance hold the controller's own handles.
    EXPECT_EQ(recording->windowValue, 0u);
    EXPECT_EQ(recording->instance, GetModuleHandleW(nullptr));
    EXPECT_EQ(recording->window, c->hWnd);
    EXPECT_NE(QYWindowControllerGetRenderer(c), nullptr);
    EXPECT_EQ(QYWindowControllerGetRenderTargetPixelSize(c).x, 640.0f);
    EXPECT_EQ(QYWindowControllerGetRenderTargetSize(c).y, 480.0f);
}

TEST_F(WindowControllerTest, EachKindOfTargetGetsTheWindowItUnderstands) {
    struct Case {
        QYRecordingRenderTargetKind kind;
        const char* windowLine; // null: no window call at all
    };
    const Case cases[] = {
        {QYRecordingRenderTargetKind::DX12,
         "QYDX12RenderTargetSetWindow(QYRecordingDX12RenderTarget, window)\n"},
        {QYRecordingRenderTargetKind::Vulkan,
         "QYVulkanRenderTargetSetWindow(QYRecordingVulkanRenderTarget, window)\n"},
        {QYRecordingRenderTargetKind::Plain, nullptr},
    };
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    for (const Case& test : cases) {
        WindowControllerOwned device = newDevice(test.kind);
        // The loop reuses one controller, replacing its device and making a new renderer on each
        // pass.
        QYWindowControllerSetGraphicsDevice(c, device.get());
        QYRecordingGraphicsClearTrace();
        // The values 2 and 4 show that the renderer argument and the multisample level pass
        // through unchanged.
        QYWindowControllerCreateRenderer(c, 2, 1, 0, 0, 4);
        const std::string lines = windowControllerTrace();
        if (test.windowLine != nullptr) {
            EXPECT_NE(lines.find(test.windowLine), std::string::npos) << lines;
        } else {
            EXPECT_EQ(lines.find("SetWindow"), std::string::npos) << lines;
            EXPECT_EQ(lines.find("SetFullscreen"), std::string::npos) << lines;
        }
        EXPECT_NE(lines.find("QYGraphicsDeviceNewRenderer(QYRecordingGraphicsDevice, 2)"), std::string::npos);
        EXPECT_NE(lines.find("multisample 4)"), std::string::npos) << lines;
        if (test.kind == QYRecordingRenderTargetKind::DX12) {
            // For DX12 the target's record also holds the window handle.
            EXPECT_EQ(static_cast<QYRecordingRenderTarget*>(c->renderTarget)->window, c->hWnd);
        }
    }
}

TEST_F(WindowControllerTest, RenderTargetPixelsFollowScaleAndSize) {
    config.width = 641;
    config.height = 481;
    WindowControllerOwned device = newDevice(QYRecordingRenderTargetKind::Plain);
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    QYWindowControllerSetGraphicsDevice(c, device.get());
    QYWindowControllerSetRenderScale(c, 1.5f);
    QYRecordingGraphicsClearTrace();
    QYWindowControllerCreateRenderer(c, 0, 1, 0, 0, 0);
    // 641 × 1.5 = 961.5 becomes 962, and 481 × 1.5 = 721.5 becomes 722.
    EXPECT_NE(windowControllerTrace().find("QYRenderTargetApplySize(QYRecordingRenderTarget, 962, 722, 1.5)"),
              std::string::npos);

    struct Case {
        const char* name;
        float scale;
        Vector2 size;
        const char* expected;
    };
    // A scale of 0 or below is applied as 1. A fixed size is multiplied by the scale, so 320×200
    // at 2 gives 640×400. A size with a zero dimension falls back to the 641×481 client area.
    const Case cases[] = {
        {"no scale means 1",
         0.0f,
         {0.0f, 0.0f},
         "QYRenderTargetSetSize(QYRecordingRenderTarget, 641, 481, 1)"},
        {"scale 1.5", 1.5f, {0.0f, 0.0f}, "QYRenderTargetSetSize(QYRecordingRenderTarget, 962, 722, 1.5)"},
        {"a fixed size",
         2.0f,
         {320.0f, 200.0f},
         "QYRenderTargetSetSize(QYRecordingRenderTarget, 640, 400, 2)"},
        {"one zero dimension uses the client",
         -1.0f,
         {320.0f, 0.0f},
         "QYRenderTargetSetSize(QYRecordingRenderTarget, 641, 481, 1)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Setting 3 first stops each row from starting at the previous row's scale.
        QYWindowControllerSetRenderScale(c, 3.0f);
        QYRecordingGraphicsClearTrace();
        QYWindowControllerSetRenderSize(c, test.size);
        QYWindowControllerSetRenderScale(c, test.scale);
        const std::string lines = windowControllerTrace();
        EXPECT_NE(lines.find(test.expected), std::string::npos) << lines;
    }
    // The last row's -1 is stored as given even though it was applied as 1, and its width of 320
    // is kept as well.
    EXPECT_EQ(QYWindowControllerGetRenderScale(c), -1.0f);
    EXPECT_EQ(QYWindowControllerGetRenderSize(c).x, 320.0f);

    // The content rectangle's setter resizes through windowDidResize.
    const int resizes = observed().resizes;
    QYWindowControllerSetContentRect(c, RECT{0, 0, 10, 10});
    // The count rises in the override, so the setter goes through the interface slot.
    EXPECT_EQ(observed().resizes, resizes + 1);
    EXPECT_EQ(QYWindowControllerGetContentRect(c).right, 10);
}

using WindowControllerDeathTest = WindowControllerTest;

TEST_F(WindowControllerDeathTest, ARendererNeedsADeviceAndAWindow) {
    // The threadsafe style runs the test binary again for each death check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WindowControllerOwned controller = newWindow();
    // The window exists but no device has been set, so the device requirement fails first.
    EXPECT_DEATH(QYWindowControllerCreateRenderer(asController(controller), 0, 1, 0, 0, 0),
                 "QYWindowControllerCreateRenderer: Failed Runtime Requirement\\( _self->graphicsDevice \\)");

    WindowControllerOwned device = newDevice(QYRecordingRenderTargetKind::Plain);
    WindowControllerOwned windowless = newController();
    QYWindowControllerSetGraphicsDevice(asController(windowless), device.get());
    // Now the device is set, but the controller has no window.
    EXPECT_DEATH(QYWindowControllerCreateRenderer(asController(windowless), 0, 1, 0, 0, 0),
                 "QYWindowControllerCreateRenderer: Failed Runtime Requirement\\( _self->hWnd \\)");
}

TEST_F(WindowControllerTest, FullscreenIsAppliedToBackEndTargetsAndSurvivesDeactivation) {
    WindowControllerOwned device = newDevice(QYRecordingRenderTargetKind::Vulkan);
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    QYWindowControllerSetGraphicsDevice(c, device.get());
    QYWindowControllerCreateRenderer(c, 0, 1, 0, 0, 0);

    QYRecordingGraphicsClearTrace();
    QYWindowControllerSetFullscreen(c, true);
    // Only the fullscreen call reaches the Vulkan target, and its second argument stays 1, as in
    // the creation trace.
    EXPECT_EQ(windowControllerTrace(),
              "QYVulkanRenderTargetSetFullscreen(QYRecordingVulkanRenderTarget, 1, 1)\n");
    EXPECT_TRUE(QYWindowControllerIsFullscreen(c));

    QYRecordingGraphicsClearTrace();
    QYWindowControllerApplicationDidDeactivate(c);
    EXPECT_EQ(windowControllerTrace(),
              "QYVulkanRenderTargetSetFullscreen(QYRecordingVulkanRenderTarget, 0, 1)\n");
    // The flag stays set while the target leaves fullscreen, so IsFullscreen answers from the
    // target, not from the flag.
    EXPECT_TRUE(c->fullscreen);
    EXPECT_FALSE(QYWindowControllerIsFullscreen(c));

    // Activation returns to fullscreen.
    QYRecordingGraphicsClearTrace();
    QYWindowControllerApplicationDidActivate(c);
    EXPECT_NE(windowControllerTrace().find(
                  "QYVulkanRenderTargetSetFullscreen(QYRecordingVulkanRenderTarget, 1, 1)\n"),
              std::string::npos);

    // With fullscreen kept while inactive, deactivation leaves the target alone.
    c->options |= QYWindowOptionFullscreenWhenInactive;
    QYRecordingGraphicsClearTrace();
    QYWindowControllerApplicationDidDeactivate(c);
    // With this option set, deactivation sends the target nothing.
    EXPECT_EQ(windowControllerTrace().find("SetFullscreen"), std::string::npos);

    // Toggling asks the target for its state.
    QYWindowControllerToggleFullscreen(c);
    // The target was still fullscreen, so the toggle turns it off and clears the flag.
    EXPECT_FALSE(c->fullscreen);
    EXPECT_FALSE(QYWindowControllerIsFullscreen(c));
}

TEST_F(WindowControllerTest, WithoutABackEndTargetFullscreenIsTheFlag) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    QYWindowControllerToggleFullscreen(c);
    EXPECT_TRUE(QYWindowControllerIsFullscreen(c));
    QYWindowControllerSetFullscreen(c, false);
    EXPECT_FALSE(QYWindowControllerIsFullscreen(c));
    // Without a renderer there is no target, and the trace stays empty.
    EXPECT_TRUE(windowControllerTrace().empty());
}

TEST_F(WindowControllerTest, ActivationDefaultsStartAndStopTickingByPolicy) {
    struct Case {
        const char* name;
        uint32_t policy;
        bool tickingAfterDeactivation;
        bool tickingAfterActivation;
    };
    // Policy value 1 starts ticking on activation, value 2 keeps ticking through deactivation, and
    // policy 3 does both.
    const Case cases[] = {
        {"policy 0 never starts", 0, false, false},
        {"policy 1 stops when inactive", 1, false, true},
        {"policy 3 keeps ticking", 3, true, true},
        {"policy 2 alone keeps but never starts", 2, true, false},
    };
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QYWindowControllerSetTickPolicy(c, test.policy);
        QYWindowControllerStartTicking(c);
        QYWindowControllerApplicationDidDeactivate(c);
        EXPECT_EQ(QYWindowControllerIsTicking(c), test.tickingAfterDeactivation);
        // Each check starts from a stopped controller, so only the activation default can have
        // started ticking.
        QYWindowControllerStopTicking(c, false);
        QYWindowControllerApplicationDidActivate(c);
        EXPECT_EQ(QYWindowControllerIsTicking(c), test.tickingAfterActivation);
        QYWindowControllerStopTicking(c, false);
    }
}

TEST_F(WindowControllerTest, MinimiseAndRestoreDefaultsFollowThePolicy) {
    struct Case {
        const char* name;
        uint32_t policy;
        bool active;
        bool tickingAfterMinimise;
        bool tickingAfterRestore;
    };
    // With value 1 in an active application, minimising stops ticking and restoring starts it
    // again. Value 4, within policy 5, keeps ticking while minimised. Restoring an inactive window
    // starts ticking only when value 2 is in the policy.
    const Case cases[] = {
        {"active, policy 1", 1, true, false, true},
        {"active, policy 5 keeps ticking minimised", 5, true, true, true},
        {"inactive, policy 1", 1, false, false, false},
        {"inactive, policy 2", 2, false, false, true},
    };
    WindowControllerOwned controller = newWindow();
    WindowControllerOwned other = newWindow();
    QYWindowController* c = asController(controller);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Focusing the other window is how a row makes this controller inactive.
        QYWindowControllerMakeFocused(test.active ? c : asController(other));
        QYWindowControllerSetTickPolicy(c, test.policy);
        QYWindowControllerStartTicking(c);
        QYWindowControllerWindowDidMinimize(c);
        EXPECT_EQ(QYWindowControllerIsTicking(c), test.tickingAfterMinimise);
        QYWindowControllerStopTicking(c, false);
        QYWindowControllerWindowDidRestore(c);
        EXPECT_EQ(QYWindowControllerIsTicking(c), test.tickingAfterRestore);
        QYWindowControllerStopTicking(c, false);
    }
}

TEST_F(WindowControllerTest, TheTickingFlagSwapsOnceEachWayAndFixesThePeriod) {
    WindowControllerOwned controller = newController();
    QYWindowController* c = asController(controller);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    struct Case {
        uint32_t rate;
        int64_t period;
    };
    const Case cases[] = {
        {60, frequency.QuadPart / 60},
        {0, frequency.QuadPart},
        {5000, frequency.QuadPart / 1000},
    };
    for (const Case& test : cases) {
        QYWindowControllerSetTickRate(c, test.rate);
        QYWindowControllerStartTicking(c);
        // Calling each twice shows that a second start, or a second stop below, changes nothing.
        QYWindowControllerStartTicking(c);
        EXPECT_TRUE(QYWindowControllerIsTicking(c));
        // The period is the counter frequency divided by the rate. A rate of 0 gives one second,
        // and 5000 is held to 1000 per second.
        EXPECT_EQ(c->tickPeriod, test.period);
        EXPECT_EQ(c->nextTick, 0);
        EXPECT_FALSE(QYWindowControllerCheckTick(c));
        QYWindowControllerStopTicking(c, true);
        QYWindowControllerStopTicking(c, false);
        EXPECT_FALSE(QYWindowControllerIsTicking(c));
        // Stopping clears the period.
        EXPECT_EQ(c->tickPeriod, 0);
    }
    // The stored rate stays at 5000; only the period is limited.
    EXPECT_EQ(QYWindowControllerGetTickRate(c), 5000u);
}

TEST_F(WindowControllerTest, AGamepadSlotOutsideTheEightIsReportedOnce) {
    WindowControllerOwned controller = newController();
    QYWindowController* c = asController(controller);
    // The error hook sends failed runtime checks to the report recorder. It is removed again so
    // that later checks are not recorded.
    KZSetErrorCallback(QYReportErrorHook);
    // Slots run from 0 to 7, so 8 fails the check and returns null.
    EXPECT_EQ(QYWindowControllerGetGamepadForPlayer(c, 8), nullptr);
    KZSetErrorCallback(nullptr);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find(
                  "QYWindowControllerGetGamepadForPlayer: Failed Runtime Check( (playerIndex >= 0) "
                  "&& (playerIndex < QY_MAX_GAMEPADS) )"),
              std::string::npos)
        << reports[0].text;

    KZSetErrorCallback(QYReportErrorHook);
    // -1 also fails and adds the second report, while 7 passes and returns the stored gamepad.
    EXPECT_EQ(QYWindowControllerGetGamepadForPlayer(c, -1), nullptr);
    EXPECT_NE(QYWindowControllerGetGamepadForPlayer(c, 7), nullptr);
    EXPECT_EQ(QYWindowControllerGetGamepadForPlayer(c, 7), c->gamepads[7]);
    KZSetErrorCallback(nullptr);
    EXPECT_EQ(QYReportRecorderGetReports().size(), 2u);
}

TEST_F(WindowControllerTest, ANewControllerOwnsItsDevices) {
    WindowControllerOwned controller = newController();
    QYWindowController* c = asController(controller);
    EXPECT_TRUE(KZIsKindOfClass(QYWindowControllerGetKeyboard(c), QYKeyboardClass()));
    EXPECT_TRUE(KZIsKindOfClass(QYWindowControllerGetMouse(c), QYMouseClass()));
    EXPECT_TRUE(KZIsKindOfClass(QYWindowControllerGetTouchpad(c), QYTouchpadClass()));
    // Initialisation makes one gamepad for each slot.
    for (int32_t player = 0; player < QY_MAX_GAMEPADS; ++player)
        EXPECT_TRUE(KZIsKindOfClass(QYWindowControllerGetGamepadForPlayer(c, player), QYGamepadClass()));
    EXPECT_EQ(QYWindowControllerGetPrimaryGamepad(c), c->gamepads[0]);
}

TEST_F(WindowControllerTest, InputResetMasksReachOnlyTheDevicesTheyName) {
    struct Case {
        const char* name;
        uint32_t mask;
        bool keyUp;
        bool mouseLocationCleared;
        bool mouseButtonUp;
        int gamepadResets;
    };
    // The mask bits are 0x1 for the keyboard, 0x2 for the mouse location, 0x4 for the mouse
    // buttons, 0x8 for the touchpad and 0x10 for every gamepad; 0x1F covers all five.
    const Case cases[] = {
        {"keyboard", 0x1, true, false, false, 0},
        {"mouse positions", 0x2, false, true, false, 0},
        {"mouse buttons", 0x4, false, false, true, 0},
        {"touchpad", 0x8, false, false, false, 0},
        {"gamepads", 0x10, false, false, false, QY_MAX_GAMEPADS},
        {"everything", 0x1F, true, true, true, QY_MAX_GAMEPADS},
    };
    WindowControllerOwned controller = newController();
    QYWindowController* c = asController(controller);
    // Each default gamepad is released and replaced by a counting one, so resets are counted
    // rather than performed.
    for (QYGamepad*& gamepad : c->gamepads) {
        KZRelease(gamepad);
        gamepad = static_cast<QYGamepad*>(KZInit(KZAlloc(countingGamepadClass(), 0)));
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        gamepadCalls() = GamepadCalls{};
        // The devices get their state again on every row, so each mask starts from the same
        // pressed key, set location, pressed button and touch.
        QYKeyboardKeyDown(c->keyboard, KeyA);
        QYMouseSetLocation(c->mouse, 0.5f, 0.25f);
        QYMouseButtonDown(c->mouse, 0);
        QYTouchpadBeginTouch(c->touchpad, 7, Vector2{0.0f, 0.0f});
        QYWindowControllerResetInput(c, test.mask);
        EXPECT_EQ(QYKeyboardGetLiveKeyState(c->keyboard, KeyA) == 0, test.keyUp);
        EXPECT_EQ(QYMouseGetLiveLocation(c->mouse).x == 0.0f, test.mouseLocationCleared);
        EXPECT_EQ(QYMouseGetLiveButtons(c->mouse) == 0, test.mouseButtonUp);
        EXPECT_EQ(gamepadCalls().resets, test.gamepadResets);
        EXPECT_EQ(gamepadCalls().disconnects, 0);
        // The touchpad keeps no state a reset could clear.
        EXPECT_TRUE(QYTouchpadHasTouch(c->touchpad, 7));
    }

    // Gaining focus resets everything; with the disconnect option the gamepads are disconnected.
    QYKeyboardKeyDown(c->keyboard, KeyA);
    gamepadCalls() = GamepadCalls{};
    // Gaining focus resets with every bit: the key comes up and each of the eight gamepads is
    // reset.
    QYWindowControllerWindowDidGainFocus(c);
    EXPECT_EQ(QYKeyboardGetLiveKeyState(c->keyboard, KeyA), 0);
    EXPECT_EQ(gamepadCalls().resets, QY_MAX_GAMEPADS);
    c->options |= QYWindowOptionDisconnectOnReset;
    gamepadCalls() = GamepadCalls{};
    // With the option set, the same reset disconnects every gamepad instead of resetting it.
    QYWindowControllerResetInputState(c);
    EXPECT_EQ(gamepadCalls().disconnects, QY_MAX_GAMEPADS);
    EXPECT_EQ(gamepadCalls().resets, 0);
}

TEST_F(WindowControllerTest, PointerCrossingsMoveTheMouseToTheCursor) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    // (480, 120) in the 640×480 client area is (0.5, 0.5) in normalised terms.
    Win32HeadlessMouseMove(c->hWnd, 480, 120);
    windowControllerPumpMessages();
    observed().events.clear();
    // The move itself went through the window procedure; only the crossing's motion counts here.
    QYMouseReset(c->mouse, QYMouseResetButtons);
    // Starting at -0.5 makes the motion on entering 0.5 − (−0.5) = 1.
    QYMouseSetLocation(c->mouse, -0.5f, 0.0f);

    QYWindowControllerMouseDidEnter(c);
    EXPECT_EQ(QYMouseGetLiveLocation(c->mouse).x, 0.5f);
    EXPECT_EQ(QYMouseGetLiveLocation(c->mouse).y, 0.5f);
    EXPECT_EQ(QYMouseGetLiveDelta(c->mouse).x, 1.0f);
    ASSERT_EQ(observed().events.size(), 1u);
    // The event's data is the mouse object.
    EXPECT_EQ(observed().events[0], (std::pair<int32_t, void*>{QYEventMouseEntered, c->mouse}));

    // Without the mouse-event option the mouse still moves, but nothing is raised.
    c->options &= ~QYWindowOptionMouseEvents;
    QYWindowControllerMouseDidExit(c);
    EXPECT_EQ(observed().events.size(), 1u);
    c->options |= QYWindowOptionMouseEvents;
    QYWindowControllerMouseDidExit(c);
    ASSERT_EQ(observed().events.size(), 2u);
    EXPECT_EQ(observed().events[1].first, QYEventMouseExited);

    // Without a window the cursor cannot be read: the location stays and the motion is zero.
    WindowControllerOwned windowless = newController();
    QYWindowController* w = asController(windowless);
    QYMouseSetLocation(w->mouse, 0.25f, 0.25f);
    QYWindowControllerMouseDidEnter(w);
    EXPECT_EQ(QYMouseGetLiveLocation(w->mouse).x, 0.25f);
    EXPECT_EQ(QYMouseGetLiveDelta(w->mouse).x, 0.0f);
}

TEST_F(WindowControllerTest, WindowEventsCarryTheirTypeAndTheWindow) {
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    observed().events.clear();
    // Each window event carries the window handle as its data.
    QYWindowControllerWindowDidMove(c);
    QYWindowControllerWindowDidResize(c);
    QYWindowControllerWindowDidGainFocus(c);
    QYWindowControllerWindowDidLoseFocus(c);
    // Without the close-event option ShouldClose answers true and raises nothing. With the option
    // it raises WindowClose and answers false, which is why the list holds a single close event.
    EXPECT_TRUE(QYWindowControllerWindowShouldClose(c));
    c->options |= QYWindowOptionCloseEvent;
    EXPECT_FALSE(QYWindowControllerWindowShouldClose(c));

    const std::vector<std::pair<int32_t, void*>> expected = {
        {QYEventWindowMoved, c->hWnd},       {QYEventWindowResized, c->hWnd},
        {QYEventWindowGainedFocus, c->hWnd}, {QYEventWindowLostFocus, c->hWnd},
        {QYEventWindowClose, c->hWnd},
    };
    EXPECT_EQ(observed().events, expected);
}

TEST_F(WindowControllerTest, ClosingCallsWindowWillCloseAndDestroysTheWindow) {
    WindowControllerOwned device = newDevice(QYRecordingRenderTargetKind::Plain);
    WindowControllerOwned controller = newWindow();
    QYWindowController* c = asController(controller);
    QYWindowControllerSetGraphicsDevice(c, device.get());
    QYWindowControllerCreateRenderer(c, 0, 1, 0, 0, 0);
    QYWindowControllerStartTicking(c);
    const HWND window = c->hWnd;

    // Closing runs windowWillClose once, destroys the window, clears both handles, drops the
    // renderer and the target, and stops ticking.
    QYWindowControllerCloseWindow(c);
    EXPECT_EQ(observed().willClose, 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(c->hWnd, nullptr);
    EXPECT_EQ(c->instance, nullptr);
    EXPECT_EQ(c->renderer, nullptr);
    EXPECT_EQ(c->renderTarget, nullptr);
    EXPECT_FALSE(QYWindowControllerIsTicking(c));
}

TEST_F(WindowControllerTest, FinalizingClosesTheWindowWithoutSendingItToTheDyingController) {
    WindowControllerOwned controller = newWindow();
    const HWND window = asController(controller)->hWnd;
    const int procedureCalls = observed().windowProcCalls;
    // Dropping the last reference finalises the controller, which closes its window. The procedure
    // count does not change, so no closing message reaches the override.
    controller.reset();
    EXPECT_EQ(observed().willClose, 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(observed().windowProcCalls, procedureCalls);
}

TEST_F(WindowControllerTest, ANullControllerAnswersTheDefaults) {
    // Each getter answers a fixed default for null: DPI 96, scale 1, and the same option word a
    // new controller has.
    EXPECT_EQ(QYWindowControllerGetHWND(nullptr), nullptr);
    EXPECT_EQ(QYWindowControllerGetInstance(nullptr), nullptr);
    EXPECT_EQ(QYWindowControllerGetDPI(nullptr), 96u);
    EXPECT_EQ(QYWindowControllerGetRenderScale(nullptr), 1.0f);
    EXPECT_EQ(QYWindowControllerGetOptions(nullptr), 0x64100BFu);
    EXPECT_EQ(QYWindowControllerCreateWindow(nullptr, &config), nullptr);
    EXPECT_FALSE(QYWindowControllerIsMinimized(nullptr));
    EXPECT_FALSE(QYWindowControllerIsFullscreen(nullptr));
    EXPECT_FALSE(QYWindowControllerHasFocus(nullptr));
    EXPECT_FALSE(QYWindowControllerIsTicking(nullptr));
    EXPECT_FALSE(QYWindowControllerCheckTick(nullptr));
    EXPECT_EQ(QYWindowControllerGetGamepadForPlayer(nullptr, 0), nullptr);
    EXPECT_EQ(QYWindowControllerGetLargestMonitorSize(nullptr).x, 0.0f);
    EXPECT_EQ(QYWindowControllerGetScreenRect(nullptr).width, 0.0f);
    // These void calls return without effect when given null.
    QYWindowControllerCreateRenderer(nullptr, 0, 1, 0, 0, 0);
    QYWindowControllerStartTicking(nullptr);
    QYWindowControllerStopTicking(nullptr, true);
    QYWindowControllerCloseWindow(nullptr);
    QYWindowControllerApplicationDidActivate(nullptr);
    QYWindowControllerWindowDidRestore(nullptr);
}

} // namespace
