// The window procedure's input rows on the headless back end: key and character messages, the
// shortcuts, the legacy mouse rows with hover, capture and scrolling, and the routing options.
#include "ApplicationTestSupport.h"

#include "platform/QYApplication.h"
#include "platform/QYEvent.h"
#include "platform/QYEventWindowController.h"
#include "platform/QYGraphicsServices.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYMouse.h"
#include "platform/QYRecordingGraphics.h"
#include "platform/QYRecordingGraphicsPrivate.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYTouch.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// What the input controller saw: every event it was handed, retained, and the last result of each
// message its windowProc answered.
struct Seen {
    // Each handed event is retained here so it outlives the dispatch, and clearSeen must release
    // it.
    std::vector<QYEvent*> events;
    // Keyed by message, so a later answer to the same message overwrites the earlier one.
    std::map<UINT, LRESULT> results;
};

// A function-local static, because keepEvent and recordingWindowProc are plain callbacks with no
// context pointer and must reach the record through a global.
Seen& seen() {
    static Seen record;
    return record;
}

// Releases every retained event before resetting, which balances the KZRetain in keepEvent.
// Resetting alone would drop the pointers and leak the events.
void clearSeen() {
    for (QYEvent* event : seen().events)
        KZRelease(event);
    seen() = Seen{};
}

void keepEvent(QYWindowController*, QYEvent* event) {
    // Retains before storing, so the event stays readable after the controller drops its own
    // reference.
    seen().events.push_back(static_cast<QYEvent*>(KZRetain(event)));
}

LRESULT recordingWindowProc(QYWindowController* controller, UINT message, WPARAM wParam, LPARAM lParam) {
    // Runs the inherited procedure first, so every row under test behaves as usual and only its
    // answer is captured.
    const LRESULT result = QYWindowControllerWindowProc(controller, message, wParam, lParam);
    seen().results[message] = result;
    return result;
}

// Builds a controller interface whose event hook and window procedure are the recording ones
// above, installs it on the class, then releases this function's own reference.
void installInputInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    auto* slots = reinterpret_cast<QYWindowControllerInterface*>(interface);
    slots->handleEvent = keepEvent;
    slots->windowProc = recordingWindowProc;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// The class is built once, on first call, as a subclass of QYWindowControllerClass with the same
// instance size, and installInputInterface runs during setup to swap in the recording slots.
KZClass* inputControllerClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "InputTestController", QYWindowControllerClass, sizeof(QYWindowController), 0, nullptr, nullptr,
        installInputInterface};
    return KZGetLazyClass(&lazy, definition);
}

// Bit 24 of a Win32 keystroke lParam marks an extended key. Control and Alt use it to choose their
// right-hand key.
constexpr LPARAM extendedKey = LPARAM{1} << 24;
// Bit 29 is the context code, which says Alt was held for the key.
constexpr LPARAM altDown = LPARAM{1} << 29;
// Bit 30 says the key was already down, so the message is an auto-repeat.
constexpr LPARAM autoRepeat = LPARAM{1} << 30;

LPARAM scanCode(UINT code) {
    // Puts the scan code in bits 16 to 23 of the keystroke lParam. Shift has no extended bit, so
    // its side is read from here.
    return static_cast<LPARAM>(code) << 16;
}

LPARAM clientPoint(int x, int y) {
    // Packs x into the low word and y into the high word, each masked to 16 bits. For example, -5
    // survives as 0xFFFB in the low word, which lets the leave test place the cursor left of the
    // client area.
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

WPARAM wheel(int delta) {
    // Puts the signed wheel delta in the high word of wParam. -60 becomes 0xFFC4 before the shift.
    return static_cast<WPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16);
}

std::string windowInputBytesOf(const QYEvent* event) {
    std::string bytes;
    const char* text = QYEventGetCharacter(event);
    // Reads exactly eight bytes, trailing zeros included, so the expected strings must also be
    // eight bytes long and padding differences show up. The event's character text must span at
    // least eight bytes.
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>(text[i]);
    return bytes;
}

class WindowInput : public HeadlessApplication {
protected:
    void SetUp() override {
        HeadlessApplication::SetUp();
        // No graphics services are installed, and the recording trace is cleared, so a test that
        // wants a device installs its own and sees only its own trace.
        QYInstallGraphicsServices(nullptr);
        QYRecordingGraphicsClearTrace();
        clearSeen();
        const QYWindowConfig config = defaultWindowConfig();
        controller = QYApplicationNewWindow(inputControllerClass(), &config);
        ASSERT_NE(controller, nullptr);
        window = QYWindowControllerGetHWND(controller);
        // Creating the window queues messages. Pumping them here, then draining the recorded calls
        // and clearing the events again, keeps window creation out of every test's expectations.
        pumpMessages();
        Win32HeadlessTakeCalls();
        clearSeen();
    }

    void TearDown() override {
        clearSeen();
        // The release result is stored back, so the member holds whatever KZRelease returns rather
        // than a stale pointer.
        controller = static_cast<QYWindowController*>(KZRelease(controller));
        HeadlessApplication::TearDown();
    }

    // Legacy mouse messages count only with pointer and raw mouse input off.
    void useLegacyMouse(uint32_t extra = 0) {
        // Clears both the pointer and raw bits before ORing in extra, so a test can add an option
        // such as mouse capture in the same step.
        controller->options =
            (controller->options & ~(QYWindowOptionPointerMouse | QYWindowOptionRawMouse)) | extra;
    }

    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageW(window, message, wParam, lParam);
    }

    std::vector<int32_t> types() const {
        std::vector<int32_t> result;
        for (QYEvent* event : seen().events)
            result.push_back(QYEventGetType(event));
        return result;
    }

    QYEvent* last() const { return seen().events.empty() ? nullptr : seen().events.back(); }

    // Drains the recorded calls on each use, so every check sees only the capture calls made since
    // the previous one.
    std::vector<std::string> captureCalls() {
        std::vector<std::string> calls;
        for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls())
            if (call.call == "SetCapture" || call.call == "ReleaseCapture") calls.push_back(call.call);
        return calls;
    }

    QYWindowController* controller = nullptr;
    HWND window = nullptr;
};

TEST_F(WindowInput, KeyDownsMapTheirVirtualKeyToTheLeftOrRightKey) {
    struct Case {
        WPARAM virtualKey;
        LPARAM lParam;
        int32_t key;
        uint32_t modifier;
    };
    // Control and Alt are told apart by the extended bit, Shift by its scan code, and the plain
    // letter A carries no modifier.
    const Case cases[] = {
        {VK_CONTROL, extendedKey, KeyRightControl, QYModifierRightControl},
        {VK_CONTROL, 0, KeyLeftControl, QYModifierLeftControl},
        {VK_MENU, extendedKey, KeyRightAlt, QYModifierRightAlt},
        {VK_MENU, 0, KeyLeftAlt, QYModifierLeftAlt},
        {VK_SHIFT, scanCode(0x36), KeyRightShift, QYModifierRightShift},
        {VK_SHIFT, scanCode(0x2A), KeyLeftShift, QYModifierLeftShift},
        {0x41, scanCode(0x1E), KeyA, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both the events and the keyboard are reset for each case, so a modifier left from an
        // earlier case cannot change this one's modifier mask.
        clearSeen();
        QYKeyboardReset(controller->keyboard);
        EXPECT_EQ(send(WM_KEYDOWN, c.virtualKey, c.lParam), 0);
        ASSERT_EQ(types(), std::vector<int32_t>{QYEventKeyDown});
        EXPECT_EQ(QYEventGetKeyCode(last()), c.key);
        EXPECT_EQ(QYEventGetModifiers(last()), c.modifier);
        EXPECT_EQ(QYEventGetData(last()), controller->keyboard);
        EXPECT_EQ(QYEventGetSource(last()), controller->keyboard);
        EXPECT_FALSE(QYEventIsRepeat(last()));
        // The key-down must also mark the live key state as down, not only raise the event.
        EXPECT_EQ(QYKeyboardGetLiveKeyState(controller->keyboard, c.key) & QYButtonStateDown,
                  QYButtonStateDown);

        EXPECT_EQ(send(WM_KEYUP, c.virtualKey, c.lParam), 0);
        EXPECT_EQ(QYEventGetType(last()), QYEventKeyUp);
        EXPECT_EQ(QYEventGetKeyCode(last()), c.key);
        // The matching key-up leaves no live modifier, so each press is balanced by its release.
        EXPECT_EQ(QYKeyboardGetLiveModifiers(controller->keyboard), 0u);
    }
}

TEST_F(WindowInput, AnAutoRepeatedShiftIsARepeatThatLeavesTheModifierAlone) {
    send(WM_KEYDOWN, VK_SHIFT, scanCode(0x2A));
    EXPECT_EQ(QYKeyboardGetLiveModifiers(controller->keyboard), QYModifierLeftShift);
    // Cleared behind the procedure's back: only a fresh press may set it again.
    QYKeyboardClearModifiers(controller->keyboard, QYModifierLeftShift);
    clearSeen();

    // Same key and scan code as before, with the repeat bit added.
    send(WM_KEYDOWN, VK_SHIFT, scanCode(0x2A) | autoRepeat);
    ASSERT_EQ(types(), std::vector<int32_t>{QYEventKeyDown});
    EXPECT_EQ(QYEventGetKeyCode(last()), KeyLeftShift);
    EXPECT_TRUE(QYEventIsRepeat(last()));
    // The repeat is flagged as a repeat and leaves the cleared modifier at 0.
    EXPECT_EQ(QYKeyboardGetLiveModifiers(controller->keyboard), 0u);
}

TEST_F(WindowInput, KeyMessagesWithTheKeyOptionOffStillUpdateTheKeyboard) {
    // Only key events are switched off; the keyboard's own state must still follow the messages.
    controller->options &= ~QYWindowOptionKeyEvents;
    send(WM_KEYDOWN, VK_CONTROL, 0);
    // A character message under the same option raises nothing either.
    send(WM_CHAR, 'a', 0);
    EXPECT_TRUE(seen().events.empty());
    EXPECT_EQ(QYKeyboardGetLiveModifiers(controller->keyboard), QYModifierLeftControl);
    EXPECT_EQ(QYKeyboardGetLiveKeyState(controller->keyboard, KeyLeftControl) & QYButtonStateDown,
              QYButtonStateDown);
}

TEST_F(WindowInput, AltEnterTogglesFullscreenAndStillRaisesTheReturnKey) {
    // A recording device at scale 1 with a Vulkan render target gives the controller a target
    // whose fullscreen flag the shortcut can toggle.
    void* device = QYRecordingGraphicsNewDevice(1.0f);
    QYRecordingGraphicsDeviceSetRenderTargetKind(device, QYRecordingRenderTargetKind::Vulkan);
    QYWindowControllerSetGraphicsDevice(controller, device);
    QYWindowControllerCreateRenderer(controller, 0, 1, 0, 0, 0);
    const auto* target = static_cast<QYRecordingRenderTarget*>(QYWindowControllerGetRenderTarget(controller));
    ASSERT_NE(target, nullptr);
    controller->options |= QYWindowOptionAltEnterFullscreen;

    // Alt is given through the context bit of the system key message, and the handler answers 0.
    EXPECT_EQ(send(WM_SYSKEYDOWN, VK_RETURN, altDown), 0);
    EXPECT_TRUE(target->fullscreen);
    ASSERT_EQ(types(), std::vector<int32_t>{QYEventKeyDown});
    EXPECT_EQ(QYEventGetKeyCode(last()), KeyReturn);
    // A second Alt+Enter toggles back out of fullscreen.
    send(WM_SYSKEYDOWN, VK_RETURN, altDown);
    EXPECT_FALSE(target->fullscreen);

    // Without the option, or without Alt, the key is only a key.
    controller->options &= ~QYWindowOptionAltEnterFullscreen;
    send(WM_SYSKEYDOWN, VK_RETURN, altDown);
    controller->options |= QYWindowOptionAltEnterFullscreen;
    // With the option back on but no Alt bit, the flag stays off.
    send(WM_SYSKEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(target->fullscreen);
    // All four presses, toggling or not, each raised one key-down.
    EXPECT_EQ(types().size(), 4u);
    KZRelease(device);
}

TEST_F(WindowInput, AltF4ClosesTheWindowOnlyUnderItsOption) {
    // With the option off, Alt+F4 leaves the window alive.
    controller->options &= ~QYWindowOptionAltF4Closes;
    send(WM_SYSKEYDOWN, VK_F4, altDown);
    EXPECT_TRUE(IsWindow(window));

    controller->options |= QYWindowOptionAltF4Closes;
    clearSeen();
    EXPECT_EQ(send(WM_SYSKEYDOWN, VK_F4, altDown), 0);
    EXPECT_FALSE(IsWindow(window));
    // The close also clears the controller's window handle, so later code can tell the window is
    // gone.
    EXPECT_EQ(controller->hWnd, nullptr);
    // The key itself is still handled after the close.
    ASSERT_FALSE(seen().events.empty());
    EXPECT_EQ(QYEventGetKeyCode(last()), KeyF4);
}

TEST_F(WindowInput, CharactersBecomeUtf8AndSurrogatePairsStayWhole) {
    struct Case {
        std::vector<WPARAM> units;
        std::vector<std::string> texts;
    };
    // Expected UTF-8 texts, each padded with zeros to the eight bytes windowInputBytesOf reads.
    const std::string emoji("\xF0\x9F\x98\x80\0\0\0\0", 8);
    const std::string replacement("\xEF\xBF\xBD\0\0\0\0\0", 8);
    // A valid pair joins into one character. A lone low half, or a high half followed by anything
    // but a low half, yields the replacement character. For example, high, high, low gives a
    // replacement for the first high and then the joined emoji.
    const Case cases[] = {
        {{0xD83D, 0xDE00}, {emoji}},
        {{0xE9}, {std::string("\xC3\xA9\0\0\0\0\0\0", 8)}},
        {{'A'}, {std::string("A\0\0\0\0\0\0\0", 8)}},
        {{0xDE00}, {replacement}},
        {{0xD83D, 'A'}, {replacement, std::string("A\0\0\0\0\0\0\0", 8)}},
        {{0xD83D, 0xD83D, 0xDE00}, {replacement, emoji}},
    };
    for (const Case& c : cases) {
        clearSeen();
        // A high half left pending by an earlier case would otherwise join with this case's first
        // unit.
        controller->pendingHighSurrogate = 0;
        for (WPARAM unit : c.units)
            EXPECT_EQ(send(WM_CHAR, unit, 0), 0);
        std::vector<std::string> texts;
        for (QYEvent* event : seen().events) {
            EXPECT_EQ(QYEventGetType(event), QYEventKeyCharacter);
            EXPECT_EQ(QYEventGetSource(event), controller->keyboard);
            texts.push_back(windowInputBytesOf(event));
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(WindowInput, ALeftPressUnderTheCaptureOptionCapturesAndItsReleaseReleases) {
    useLegacyMouse(QYWindowOptionCaptureMouse);
    send(WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(10, 10));
    // The first held button takes the capture.
    EXPECT_EQ(captureCalls(), std::vector<std::string>{"SetCapture"});
    // A second button while one is held takes nothing more.
    send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, clientPoint(10, 10));
    send(WM_RBUTTONUP, MK_LBUTTON, clientPoint(10, 10));
    EXPECT_EQ(captureCalls(), std::vector<std::string>{});
    send(WM_LBUTTONUP, 0, clientPoint(10, 10));
    EXPECT_EQ(captureCalls(), std::vector<std::string>{"ReleaseCapture"});
    EXPECT_EQ(types(),
              (std::vector<int32_t>{QYEventMouseDown, QYEventMouseDown, QYEventMouseUp, QYEventMouseUp}));
    // The second event is the right button's press, reported as button 1.
    EXPECT_EQ(QYEventGetMouseButton(seen().events[1]), 1);

    // Without the capture option the same press and release ask for nothing.
    controller->options &= ~QYWindowOptionCaptureMouse;
    send(WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(10, 10));
    send(WM_LBUTTONUP, 0, clientPoint(10, 10));
    EXPECT_TRUE(captureCalls().empty());
}

TEST_F(WindowInput, MotionOutsideTheClientAreaCountsOnlyWithAButtonHeld) {
    useLegacyMouse();
    const Vector2 before = QYMouseGetLiveLocation(controller->mouse);
    // At 640 pixels wide, x 700 lies right of the client area. With no button held the move is
    // dropped and the live location stays where it was.
    send(WM_MOUSEMOVE, 0, clientPoint(700, 100));
    EXPECT_TRUE(seen().events.empty());
    EXPECT_EQ(QYMouseGetLiveLocation(controller->mouse).x, before.x);
    EXPECT_EQ(QYMouseGetLiveLocation(controller->mouse).y, before.y);

    send(WM_MOUSEMOVE, MK_RBUTTON, clientPoint(700, 100));
    ASSERT_EQ(types(), std::vector<int32_t>{QYEventMouseDragged});
    EXPECT_EQ(QYEventGetMouseButton(last()), 1);
    // Holding a button makes it a drag, and the location may leave the -1 to 1 range: 700 * 2 /
    // 640 - 1 = 1.1875.
    EXPECT_FLOAT_EQ(QYMouseGetLiveLocation(controller->mouse).x, 700.0f * 2.0f / 640.0f - 1.0f);
}

TEST_F(WindowInput, AMoveIntoTheClientAreaEntersAndLandsInWindowSpace) {
    useLegacyMouse();
    // The first move inside raises an enter before the move.
    send(WM_MOUSEMOVE, 0, clientPoint(160, 120));
    EXPECT_EQ(types(), (std::vector<int32_t>{QYEventMouseEntered, QYEventMouseMoved}));
    const Vector2 location = QYMouseGetLiveLocation(controller->mouse);
    // Window space runs -1 to 1 with y pointing up: 160 * 2 / 640 - 1 = -0.5, and 1 - 120 * 2 /
    // 480 = 0.5.
    EXPECT_FLOAT_EQ(location.x, -0.5f);
    EXPECT_FLOAT_EQ(location.y, 0.5f);
    EXPECT_TRUE(controller->mouseInside);
    bool tracked = false;
    // The enter asks for mouse tracking, which is recorded as this call string.
    for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls())
        tracked |= call.call == "TrackMouseEvent 0x2";
    EXPECT_TRUE(tracked);

    // Leaving with no button held exits without a move.
    clearSeen();
    // Negative x, packed as described at clientPoint, puts the cursor left of the client area.
    send(WM_MOUSEMOVE, 0, clientPoint(-5, 120));
    EXPECT_EQ(types(), std::vector<int32_t>{QYEventMouseExited});
    EXPECT_FALSE(controller->mouseInside);
}

TEST_F(WindowInput, MovedEventsNeedTheirOwnOptionButStillMoveTheMouse) {
    useLegacyMouse();
    // The enter is still raised, and the live location still moves, only the moved event is
    // withheld: 480 * 2 / 640 - 1 = 0.5.
    controller->options &= ~QYWindowOptionMouseMovedEvents;
    send(WM_MOUSEMOVE, 0, clientPoint(480, 360));
    EXPECT_EQ(types(), std::vector<int32_t>{QYEventMouseEntered});
    EXPECT_FLOAT_EQ(QYMouseGetLiveLocation(controller->mouse).x, 0.5f);
}

TEST_F(WindowInput, OneWheelNotchScrollsByOne) {
    useLegacyMouse();
    // A delta of 120 scrolls by 1.0 and -60 by -0.5, so the scroll is delta divided by 120.
    send(WM_MOUSEWHEEL, wheel(120), clientPoint(10, 10));
    send(WM_MOUSEWHEEL, wheel(-60), clientPoint(10, 10));
    ASSERT_EQ(types(), (std::vector<int32_t>{QYEventScroll, QYEventScroll}));
    EXPECT_EQ(QYEventGetDelta(seen().events[0]).x, 0.0f);
    EXPECT_EQ(QYEventGetDelta(seen().events[0]).y, 1.0f);
    EXPECT_EQ(QYEventGetDelta(seen().events[1]).y, -0.5f);
    EXPECT_EQ(QYEventGetData(last()), nullptr);
    EXPECT_EQ(QYEventGetSource(last()), controller->mouse);
    // The live scroll holds the sum of both messages: 1.0 + -0.5 = 0.5.
    EXPECT_FLOAT_EQ(QYMouseGetLiveScroll(controller->mouse).y, 0.5f);
}

TEST_F(WindowInput, LegacyMouseMessagesMadeFromTouchAreIgnored) {
    useLegacyMouse();
    // The last argument is the message's extra-info value, which is what marks these messages as
    // made from touch.
    Win32HeadlessPostMessage(window, WM_MOUSEMOVE, 0, clientPoint(160, 120), 0xFF515780);
    Win32HeadlessPostMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(160, 120), 0xFF515701);
    pumpMessages();
    EXPECT_TRUE(seen().events.empty());
    // Both messages are still answered with 0 even though they raise nothing and press no button.
    EXPECT_EQ(seen().results.at(WM_MOUSEMOVE), 0);
    EXPECT_EQ(seen().results.at(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(QYMouseGetLiveButtons(controller->mouse), 0u);

    // The same message without the signature counts.
    Win32HeadlessPostMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(160, 120), 0);
    pumpMessages();
    EXPECT_EQ(types(), std::vector<int32_t>{QYEventMouseDown});
}

TEST_F(WindowInput, PointerOrRawMouseOptionsSilenceTheLegacyRows) {
    // Each option alone is enough. It is cleared again after each pass, so the second pass tests
    // only its own option.
    for (uint32_t option : {QYWindowOptionPointerMouse, QYWindowOptionRawMouse}) {
        controller->options |= option;
        EXPECT_EQ(send(WM_MOUSEMOVE, 0, clientPoint(160, 120)), 0);
        EXPECT_EQ(send(WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(160, 120)), 0);
        EXPECT_EQ(send(WM_MOUSEWHEEL, wheel(120), clientPoint(160, 120)), 0);
        EXPECT_TRUE(seen().events.empty());
        controller->options &= ~option;
    }
}

TEST_F(WindowInput, InjectedSdlInputTakesTheLegacyRoadToEvents) {
    useLegacyMouse();
    // Injected key, text and mouse input goes through the same message rows as direct sends, so
    // the same event types must come out in order.
    Win32HeadlessKey(window, SDL_SCANCODE_A, true);
    Win32HeadlessText(window, "\xC3\xA9");
    Win32HeadlessMouseMove(window, 320, 240);
    Win32HeadlessMouseButton(window, 1, true, 320, 240);
    Win32HeadlessMouseButton(window, 1, false, 320, 240);
    Win32HeadlessMouseWheel(window, 1.0f);
    pumpMessages();
    std::vector<int32_t> wanted{QYEventKeyDown,   QYEventKeyCharacter, QYEventMouseEntered, QYEventMouseMoved,
                                QYEventMouseDown, QYEventMouseUp,      QYEventScroll};
    std::vector<int32_t> got;
    // Consecutive character events are collapsed to one, so the check does not depend on how many
    // events the two-byte text produces.
    for (int32_t type : types())
        if (got.empty() || type != QYEventKeyCharacter || got.back() != QYEventKeyCharacter)
            got.push_back(type);
    EXPECT_EQ(got, wanted);
    // The first event is the key-down, which maps to KeyA.
    EXPECT_EQ(QYEventGetKeyCode(seen().events[0]), KeyA);
}

TEST_F(WindowInput, ActivationChecksTheHoverAtTheCursor) {
    useLegacyMouse();
    Win32HeadlessMouseMove(window, 100, 100);
    pumpMessages();
    ASSERT_TRUE(controller->mouseInside);
    clearSeen();
    // An inactive activation does not end the hover while the window still counts as active and
    // the cursor is over the client area.
    send(WM_ACTIVATE, 0, 0);
    // Still the active window in the stand-in's eyes, the cursor still over the client area.
    EXPECT_TRUE(controller->mouseInside);
    // The leave message alone ends the hover and raises an exit.
    send(WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(controller->mouseInside);
    EXPECT_EQ(types(), std::vector<int32_t>{QYEventMouseExited});
    // Activating again checks the cursor, finds it inside and raises a new enter.
    send(WM_ACTIVATE, 1, 0);
    EXPECT_TRUE(controller->mouseInside);
    EXPECT_EQ(QYEventGetType(last()), QYEventMouseEntered);
}

// Fingers through the stand-in: pointer messages under option 0x4000000, WM_TOUCH packets without
// it. Both roads must end a touch the same way.
struct TouchRoad {
    // The road's name becomes the test-name suffix in the instantiation below.
    const char* name;
    bool pointer;
};

class TouchInput : public WindowInput, public ::testing::WithParamInterface<TouchRoad> {
protected:
    void SetUp() override {
        WindowInput::SetUp();
        // Only the pointer touch option picks the road; everything else is the same for both
        // parameters.
        if (GetParam().pointer)
            controller->options |= QYWindowOptionPointerTouch;
        else
            controller->options &= ~QYWindowOptionPointerTouch;
    }

    void touch(int64_t finger, Win32HeadlessTouchPhase phase, int x, int y) {
        // Pumping after each touch delivers its messages before the next one is injected, keeping
        // the order fixed.
        Win32HeadlessTouch(window, finger, phase, x, y);
        pumpMessages();
    }

    static void wait(double seconds) {
        // Advances the virtual counter by seconds times 1e9. For example, 0.5 seconds adds
        // 500,000,000, which is what the tap timing reads.
        Win32AdvanceVirtualPerformanceCounter(static_cast<LONGLONG>(seconds * 1e9));
    }
};

TEST_P(TouchInput, AQuickShortTouchEndsAndThenTaps) {
    touch(1, Win32HeadlessTouchPhase::Down, 100, 100);
    wait(0.5);
    // The finger lifts 10 pixels from where it went down after 0.5 seconds, which still counts as
    // a tap.
    touch(1, Win32HeadlessTouchPhase::Up, 110, 100);
    ASSERT_EQ(types(), (std::vector<int32_t>{QYEventTouchBegan, QYEventTouchEnded, QYEventTap}));
    QYEvent* began = seen().events[0];
    EXPECT_EQ(QYEventGetSource(began), controller->touchpad);
    EXPECT_EQ(QYEventGetTouchID(began), 1);
    // The touch starts at 100 * 2 / 640 - 1 = -0.6875.
    EXPECT_FLOAT_EQ(QYEventGetLocation(began).x, 100.0f * 2.0f / 640.0f - 1.0f);
    // The ended event still reads the touch from the touchpad.
    EXPECT_EQ(QYEventGetTouchID(seen().events[1]), 1);
    EXPECT_EQ(QYEventGetData(seen().events[1]), QYEventGetData(began));
    QYEvent* tap = seen().events[2];
    EXPECT_EQ(QYEventGetData(tap), nullptr);
    // A tap carries no data and no source, unlike the touch events.
    EXPECT_EQ(QYEventGetSource(tap), nullptr);
    EXPECT_FLOAT_EQ(QYEventGetLocation(tap).x, 110.0f * 2.0f / 640.0f - 1.0f);
    // The tap lies where the finger lifted: x = 110 * 2 / 640 - 1 = -0.65625 and y = 1 - 200 / 480
    // = 0.58333.
    EXPECT_FLOAT_EQ(QYEventGetLocation(tap).y, 1.0f - 100.0f * 2.0f / 480.0f);
    // Once the finger is up, the touchpad keeps no touch.
    EXPECT_EQ(QYTouchpadGetCount(controller->touchpad), 0);
}

TEST_P(TouchInput, ATouchThatMovedFarOrStayedLongOrHadCompanyIsNoTap) {
    struct Case {
        const char* name;
        int endX;
        double seconds;
        bool second;
    };
    // Each case breaks one condition of the quick tap: a 20-pixel move instead of 10, 1.5 seconds
    // instead of 0.5, or a second finger down during the touch.
    const Case cases[] = {
        {"20 pixels away", 120, 0.5, false},
        {"1.5 seconds", 110, 1.5, false},
        {"a second finger", 110, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSeen();
        touch(1, Win32HeadlessTouchPhase::Down, 100, 100);
        if (c.second) touch(2, Win32HeadlessTouchPhase::Down, 300, 300);
        wait(c.seconds);
        touch(1, Win32HeadlessTouchPhase::Up, c.endX, 100);
        // The second finger is lifted too, so the touchpad is empty again before the next case.
        if (c.second) touch(2, Win32HeadlessTouchPhase::Up, 300, 300);
        std::vector<int32_t> got = types();
        // Every touch still ends normally; only the tap is withheld.
        EXPECT_EQ(std::count(got.begin(), got.end(), QYEventTouchEnded), c.second ? 2 : 1);
        EXPECT_EQ(std::count(got.begin(), got.end(), QYEventTap), 0);
    }
}

TEST_P(TouchInput, TouchesMoveWithTheirFingerAndTouchOptionOffStillTracksThem) {
    touch(1, Win32HeadlessTouchPhase::Down, 100, 100);
    touch(1, Win32HeadlessTouchPhase::Move, 200, 100);
    EXPECT_EQ(types(), (std::vector<int32_t>{QYEventTouchBegan, QYEventTouchMoved}));
    EXPECT_FLOAT_EQ(QYEventGetLocation(last()).x, 200.0f * 2.0f / 640.0f - 1.0f);
    // The moved event keeps the previous location, 100 pixels, next to the new one at 200.
    EXPECT_FLOAT_EQ(QYEventGetPreviousLocation(last()).x, 100.0f * 2.0f / 640.0f - 1.0f);

    clearSeen();
    // With both touch and tap events off, touches must still be tracked.
    controller->options &= ~(QYWindowOptionTouchEvents | QYWindowOptionTapEvents);
    touch(2, Win32HeadlessTouchPhase::Down, 300, 300);
    EXPECT_TRUE(seen().events.empty());
    // Two touches, because finger 1 was never lifted and finger 2 was added without events.
    EXPECT_EQ(QYTouchpadGetCount(controller->touchpad), 2);
}

INSTANTIATE_TEST_SUITE_P(Roads, TouchInput,
                         ::testing::Values(TouchRoad{"pointer", true}, TouchRoad{"packet", false}),
                         [](const ::testing::TestParamInfo<TouchRoad>& info) { return info.param.name; });

// This holds only on the packet road; pointer touch is switched off here.
TEST_F(WindowInput, ATouchPacketCancelsATouchItNoLongerCarries) {
    controller->options &= ~QYWindowOptionPointerTouch;
    // A touch the packets never mention: its finger was lost without an up.
    QYTouchpadBeginTouch(controller->touchpad, 999, Vector2{0.25f, 0.25f});
    Win32HeadlessTouch(window, 1, Win32HeadlessTouchPhase::Down, 100, 100);
    pumpMessages();
    // The packet for finger 1 begins that touch and cancels the one it leaves out.
    ASSERT_EQ(types(), (std::vector<int32_t>{QYEventTouchBegan, QYEventTouchCancelled}));
    QYEvent* cancelled = last();
    // The cancel's data is the dropped touch's id, and its location is the last one the touch had.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(QYEventGetData(cancelled)), 999u);
    EXPECT_EQ(QYEventGetLocation(cancelled).x, 0.25f);
    EXPECT_FALSE(QYTouchpadHasTouch(controller->touchpad, 999));
    // Only finger 1 remains.
    EXPECT_EQ(QYTouchpadGetCount(controller->touchpad), 1);
}

TEST_F(WindowInput, LosingTheFocusCancelsAPointerTouch) {
    controller->options |= QYWindowOptionPointerTouch;
    Win32HeadlessTouch(window, 1, Win32HeadlessTouchPhase::Down, 100, 100);
    pumpMessages();
    clearSeen();
    // Losing the focus must cancel the held pointer touch once and leave the touchpad empty.
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::FocusLost);
    pumpMessages();
    std::vector<int32_t> got = types();
    EXPECT_EQ(std::count(got.begin(), got.end(), QYEventTouchCancelled), 1);
    EXPECT_EQ(QYTouchpadGetCount(controller->touchpad), 0);
}

TEST_F(WindowInput, ARawPacketOfTheWrongSizeIsReportedAndDropped) {
    controller->options |= QYWindowOptionRawMouse;
    // The mouse is marked inside, so the drop below cannot come from the cursor being outside.
    controller->mouseInside = true;
    RAWINPUT packet{};
    packet.header.dwType = RIM_TYPEMOUSE;
    // The header claims 16 more bytes than the packet sent, so the size read back does not match.
    packet.header.dwSize = sizeof(RAWINPUT) + 16; // more than the bytes that follow
    packet.data.mouse.usButtonFlags = RI_MOUSE_LEFT_BUTTON_DOWN;
    const auto* bytes = reinterpret_cast<const BYTE*>(&packet);
    QYReportRecorderClear();
    Win32HeadlessRawInput(window, std::vector<BYTE>(bytes, bytes + sizeof(packet)));
    // Shorter than a header, or claiming more than any device sends: as unusable, and the
    // buffer does not grow to the claim.
    Win32HeadlessRawInput(window, std::vector<BYTE>(bytes, bytes + 10));
    // A claimed size far beyond any real packet must not make the buffer grow to fit it.
    packet.header.dwSize = 0xE0E0E0E0;
    Win32HeadlessRawInput(window, std::vector<BYTE>(bytes, bytes + sizeof(packet)));
    pumpMessages();
    // The buffer stayed below 0x10000 bytes despite the huge claim.
    EXPECT_LT(KZDataGetLength(controller->rawInputBuffer), 0x10000);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    // Each of the three bad packets gives exactly one report with the same level, code and text.
    ASSERT_EQ(reports.size(), 3u);
    for (const QYRecordedReport& report : reports) {
        EXPECT_EQ(report.level, 3u);
        EXPECT_EQ(report.code, 12102u);
        EXPECT_EQ(report.text, "GetRawInputData did not return the correct data size.");
    }
    EXPECT_TRUE(seen().events.empty());
    EXPECT_EQ(QYMouseGetLiveButtons(controller->mouse), 0u);
    // WM_INPUT is still answered with 0, and nothing was pressed or raised.
    EXPECT_EQ(seen().results.at(WM_INPUT), 0);
}

TEST_F(WindowInput, RawMousePacketsMoveClickAndScrollOnlyUnderTheirOptionWhileInside) {
    controller->options |= QYWindowOptionRawMouse;
    Win32HeadlessMouseMove(window, 320, 240);
    pumpMessages();
    // Raw packets count only while the mouse is inside, so the flag is set directly, and the
    // buttons are reset so the press starts from none held.
    controller->mouseInside = true;
    QYMouseReset(controller->mouse, QYMouseResetButtons);
    clearSeen();

    RAWMOUSE motion{};
    motion.lLastX = 32;
    motion.lLastY = -24;
    // The same motion is sent before and after the press, so the first is a move and the second a
    // drag.
    Win32HeadlessRawMouse(window, motion);
    RAWMOUSE press{};
    press.usButtonFlags = RI_MOUSE_RIGHT_BUTTON_DOWN;
    Win32HeadlessRawMouse(window, press);
    Win32HeadlessRawMouse(window, motion);
    RAWMOUSE release{};
    release.usButtonFlags = RI_MOUSE_RIGHT_BUTTON_UP | RI_MOUSE_WHEEL;
    // The wheel data is a signed value stored in an unsigned short. -240 gives a scroll of -2.0 at
    // 120 per unit.
    release.usButtonData = static_cast<USHORT>(-240);
    Win32HeadlessRawMouse(window, release);
    pumpMessages();
    ASSERT_EQ(types(), (std::vector<int32_t>{QYEventMouseMoved, QYEventMouseDown, QYEventMouseDragged,
                                             QYEventMouseUp, QYEventScroll}));
    EXPECT_FLOAT_EQ(QYEventGetDelta(seen().events[0]).x, 32.0f * 2.0f / 640.0f);
    // Raw deltas become window-space deltas with y flipped: 32 * 2 / 640 = 0.1, and -24 becomes
    // +24 * 2 / 480 = 0.1.
    EXPECT_FLOAT_EQ(QYEventGetDelta(seen().events[0]).y, 24.0f * 2.0f / 480.0f);
    EXPECT_EQ(QYEventGetMouseButton(seen().events[2]), 1);
    EXPECT_EQ(QYEventGetDelta(last()).y, -2.0f);
    // The live delta adds both motions: 2 * 0.1 = 0.2.
    EXPECT_FLOAT_EQ(QYMouseGetLiveDelta(controller->mouse).x, 2.0f * 32.0f * 2.0f / 640.0f);

    // Outside the client area, or without the option, raw packets change nothing.
    clearSeen();
    controller->mouseInside = false;
    // Outside the client area the press is dropped.
    Win32HeadlessRawMouse(window, press);
    controller->mouseInside = true;
    controller->options &= ~QYWindowOptionRawMouse;
    // Inside again, but with the option off, the press is dropped too.
    Win32HeadlessRawMouse(window, press);
    pumpMessages();
    EXPECT_TRUE(seen().events.empty());
    EXPECT_EQ(QYMouseGetLiveButtons(controller->mouse), 0u);
}

TEST_F(WindowInput, ATwoFingerTapIsRaisedWhereItHappened) {
    // Only the two-finger tap raises an event; the zoom gesture sent after it raises nothing.
    Win32HeadlessGesture(window, GID_TWOFINGERTAP, 480, 120);
    Win32HeadlessGesture(window, GID_ZOOM, 480, 120);
    pumpMessages();
    ASSERT_EQ(types(), std::vector<int32_t>{QYEventTwoFingerTap});
    // The gesture point maps as the mouse does: 480 * 2 / 640 - 1 = 0.5, and 1 - 120 * 2 / 480 =
    // 0.5.
    EXPECT_FLOAT_EQ(QYEventGetLocation(last()).x, 0.5f);
    EXPECT_FLOAT_EQ(QYEventGetLocation(last()).y, 0.5f);
    EXPECT_EQ(QYEventGetSource(last()), nullptr);

    clearSeen();
    // Without the tap option the gesture raises nothing.
    controller->options &= ~QYWindowOptionTapEvents;
    Win32HeadlessGesture(window, GID_TWOFINGERTAP, 480, 120);
    pumpMessages();
    EXPECT_TRUE(seen().events.empty());
}

TEST_F(WindowInput, PointerMouseInputTakesThePointerRows) {
    controller->options |= QYWindowOptionPointerMouse | QYWindowOptionCaptureMouse;
    Win32HeadlessMouseMove(window, 160, 120);
    // Injector button 3 comes out as button 1, the same index the right button had on the legacy
    // road.
    Win32HeadlessMouseButton(window, 3, true, 160, 120);
    Win32HeadlessMouseMove(window, 170, 120);
    Win32HeadlessMouseButton(window, 3, false, 170, 120);
    Win32HeadlessMouseWheel(window, 1.0f);
    pumpMessages();
    EXPECT_EQ(types(), (std::vector<int32_t>{QYEventMouseEntered, QYEventMouseMoved, QYEventMouseDown,
                                             QYEventMouseDragged, QYEventMouseUp, QYEventScroll}));
    EXPECT_EQ(QYEventGetMouseButton(seen().events[2]), 1);
    EXPECT_FLOAT_EQ(QYEventGetDelta(last()).y, 1.0f);
    bool tracked = false;
    std::vector<std::string> capture;
    for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls()) {
        tracked |= call.call.rfind("TrackMouseEvent", 0) == 0;
        if (call.call == "SetCapture" || call.call == "ReleaseCapture") capture.push_back(call.call);
    }
    // The pointer messages bring their own leave: no tracking is asked for.
    EXPECT_FALSE(tracked);
    EXPECT_EQ(capture, (std::vector<std::string>{"SetCapture", "ReleaseCapture"}));

    // A chord: the second button's press and release arrive as pointer updates.
    clearSeen();
    // Button 3 goes down while button 1 is held, so its press and release are chord updates, not
    // first presses.
    Win32HeadlessMouseButton(window, 1, true, 170, 120);
    Win32HeadlessMouseButton(window, 3, true, 170, 120);
    Win32HeadlessMouseButton(window, 3, false, 170, 120);
    Win32HeadlessMouseButton(window, 1, false, 170, 120);
    pumpMessages();
    std::vector<int32_t> buttons;
    for (int32_t type : types())
        if (type == QYEventMouseDown || type == QYEventMouseUp) buttons.push_back(type);
    EXPECT_EQ(buttons,
              (std::vector<int32_t>{QYEventMouseDown, QYEventMouseDown, QYEventMouseUp, QYEventMouseUp}));
    // When every button is back up, the live mask is 0.
    EXPECT_EQ(QYMouseGetLiveButtons(controller->mouse), 0u);

    // Raw input owns the mouse: the pointer rows take the messages and do nothing.
    clearSeen();
    // Raw input takes precedence over pointer input for the mouse.
    controller->options |= QYWindowOptionRawMouse;
    Win32HeadlessMouseMove(window, 300, 200);
    Win32HeadlessMouseWheel(window, 1.0f);
    pumpMessages();
    EXPECT_TRUE(seen().events.empty());
}

} // namespace

namespace {

// One entry per handed event, in handing order, with all four vectors at the same index.
struct Handed {
    std::vector<int32_t> types;
    std::vector<int32_t> keys;
    std::vector<void*> data;
    std::vector<void*> sources;
};

void recordHanded(void* context, QYEvent* event) {
    // The context is the Handed registered with the handler in open.
    auto* handed = static_cast<Handed*>(context);
    handed->types.push_back(QYEventGetType(event));
    handed->keys.push_back(QYEventGetKeyCode(event));
    handed->data.push_back(QYEventGetData(event));
    handed->sources.push_back(QYEventGetSource(event));
}

class KeyPressRoad : public HeadlessApplication {
protected:
    void TearDown() override {
        // The controller is released through the generic KZRelease, and the returned value is
        // stored back.
        controller = static_cast<QYEventWindowController*>(KZRelease(controller));
        HeadlessApplication::TearDown();
    }

    void open() {
        const QYWindowConfig config = defaultWindowConfig();
        // This builds the event window controller class, not the recording one, so events reach
        // the handler only through its queue.
        controller = reinterpret_cast<QYEventWindowController*>(
            QYApplicationNewWindow(QYEventWindowControllerClass(), &config));
        ASSERT_NE(controller, nullptr);
        // base points at the controller's embedded window controller, which the tick and
        // window-handle calls take.
        base = &controller->base;
        QYEventWindowControllerSetHandler(controller, recordHanded, &handed);
        pumpMessages();
        // One tick hands on whatever window creation queued. Resetting handed afterwards starts
        // each test from nothing.
        tick();
        handed = Handed{};
    }

    // The next scheduled tick, inline on this thread as the window has no tick pool.
    void tick() {
        QYWindowControllerStartTicking(base);
        // Advances the counter by 1e9 / 30 = 33,333,333 units, one thirtieth of a second, so the
        // check sees the tick as due.
        Win32AdvanceVirtualPerformanceCounter(1'000'000'000 / 30);
        ASSERT_TRUE(QYWindowControllerCheckTick(base));
    }

    QYEventWindowController* controller = nullptr;
    QYWindowController* base = nullptr;
    Handed handed;
};

TEST_F(KeyPressRoad, TheControllerHasTheApplicationOptions) {
    open();
    // The instance options and the class-wide constant must be equal.
    EXPECT_EQ(base->options, 0x44306DFu);
    EXPECT_EQ(QYEventWindowControllerOptions, 0x44306DFu);
}

TEST_F(KeyPressRoad, AKeyDownWaitsInTheQueueUntilTheNextTickTakesIt) {
    open();
    // 0x1E0001 is scan code 0x1E in bits 16 to 23 and a repeat count of 1 in the low word. The
    // procedure answers 0 but hands nothing yet.
    EXPECT_EQ(SendMessageW(base->hWnd, WM_KEYDOWN, 0x41, 0x1E0001), 0);
    EXPECT_TRUE(handed.types.empty());
    tick();
    ASSERT_EQ(handed.types, std::vector<int32_t>{QYEventKeyDown});
    EXPECT_EQ(handed.keys[0], KeyA);
    // The handed event's data and source are both the base controller's keyboard.
    EXPECT_EQ(handed.data[0], base->keyboard);
    EXPECT_EQ(handed.sources[0], base->keyboard);

    // Taken means gone: the next tick hands nothing again.
    handed = Handed{};
    // A second tick with nothing new queued hands nothing.
    tick();
    EXPECT_TRUE(handed.types.empty());
}

TEST_F(KeyPressRoad, ATickHandsOnEveryPendingEventOldestFirst) {
    open();
    Win32HeadlessKey(base->hWnd, SDL_SCANCODE_A, true);
    Win32HeadlessKey(base->hWnd, SDL_SCANCODE_A, false);
    Win32HeadlessText(base->hWnd, "\xF0\x9F\x98\x80");
    // Pumping delivers all three inputs before one tick takes them.
    pumpMessages();
    tick();
    // One tick hands all three in the order they were queued.
    EXPECT_EQ(handed.types, (std::vector<int32_t>{QYEventKeyDown, QYEventKeyUp, QYEventKeyCharacter}));
}

} // namespace
