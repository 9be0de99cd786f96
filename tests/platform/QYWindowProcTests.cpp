// The window procedure on the headless back end: the class procedure's controller and pool, the
// tick policy as the stand-in's activation, minimise and restore messages reach it, and the
// minimum size, menu-character, close and DPI rows.
#include "ApplicationTestSupport.h"

#include "platform/QYApplication.h"
#include "platform/QYButtonState.h"
#include "platform/QYEvent.h"
#include "platform/QYGamepad.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Messages from this number up are private to a window class; the autoreleasing controller handles
// only this one and hands every other message to the base window procedure.
constexpr UINT firstPrivateMessage = 0x0400;

// Reads the retain count from the object's count word with a relaxed atomic load, masked with
// KZObjectCountMask so that any other bits kept in the word do not disturb the comparisons against
// 1 and 2.
uint32_t windowProcCountOf(const void* object) {
    return __atomic_load_n(&static_cast<const KZObject*>(object)->countWord, __ATOMIC_RELAXED) &
           KZObjectCountMask;
}

// An object the pool-checking controller autoreleases while it handles a private message, and its
// count as seen inside the handler.
void* pooledObject = nullptr;
uint32_t countInsideHandler = 0;

// Retains and then autoreleases the object, so its count is 2 until the enclosing pool drains. The
// count recorded here and the count read after SendMessageW returns tell whether a pool was
// drained between the two. The 7 is a marker that must come back as the result of SendMessageW.
LRESULT autoreleasingWindowProc(QYWindowController* controller, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != firstPrivateMessage)
        return QYWindowControllerWindowProc(controller, message, wParam, lParam);
    KZAutorelease(KZRetain(pooledObject));
    countInsideHandler = windowProcCountOf(pooledObject);
    return 7;
}

// Builds a controller interface with only the window procedure replaced, installs it on the class,
// and then releases the reference that KZNewInterface returned.
void installAutoreleasingInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    reinterpret_cast<QYWindowControllerInterface*>(interface)->windowProc = autoreleasingWindowProc;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// A subclass of the window controller class with the same instance size, built through the lazy
// record on first use. The installer runs as part of building it, so each window of this class
// routes its messages through autoreleasingWindowProc.
KZClass* autoreleasingControllerClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{"AppTestAutoreleasingController",
                                              QYWindowControllerClass,
                                              sizeof(QYWindowController),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installAutoreleasingInterface};
    return KZGetLazyClass(&lazy, definition);
}

LRESULT refusingWindowProc(QYWindowController* controller, UINT message, WPARAM wParam, LPARAM lParam) {
    // Under Win32, -1 from WM_CREATE makes window creation fail, so the creating call yields no
    // handle.
    if (message == WM_CREATE) return -1;
    return QYWindowControllerWindowProc(controller, message, wParam, lParam);
}

void installRefusingInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    reinterpret_cast<QYWindowControllerInterface*>(interface)->windowProc = refusingWindowProc;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// A controller whose window refuses its own creation.
KZClass* refusingControllerClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "AppTestRefusingController", QYWindowControllerClass, sizeof(QYWindowController), 0, nullptr, nullptr,
        installRefusingInterface};
    return KZGetLazyClass(&lazy, definition);
}

// Gamepads that record which of their reset slots ran: 0 disconnect, 1 reset.
std::vector<std::pair<QYGamepad*, int>> gamepadResets;

void recordDisconnect(QYGamepad* gamepad) {
    gamepadResets.emplace_back(gamepad, 0);
}

void recordReset(QYGamepad* gamepad) {
    gamepadResets.emplace_back(gamepad, 1);
}

// Replaces both reset slots so that a focus change can be checked for which slot ran for each
// gamepad, and in what order.
void installRecordingGamepadInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGamepad());
    auto* slots = reinterpret_cast<QYGamepadInterface*>(interface);
    slots->disconnect = recordDisconnect;
    slots->reset = recordReset;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Same instance size as the base gamepad; only the interface differs, so these objects can take
// the place of a window controller's own gamepads.
KZClass* windowProcRecordingGamepadClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{"AppTestGamepad",
                                              QYGamepadClass,
                                              sizeof(QYGamepad),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installRecordingGamepadInterface};
    return KZGetLazyClass(&lazy, definition);
}

// Each test holds at most one window at a time. Loops that open several release the controller at
// the end of each pass, because open overwrites the field and TearDown releases only what is left
// in it.
class WindowProcedure : public HeadlessApplication {
protected:
    // Releases the test's own reference to the controller before the base fixture tears down.
    void TearDown() override {
        controller = static_cast<QYWindowController*>(KZRelease(controller));
        HeadlessApplication::TearDown();
    }

    // A window outside any running application, owned by the test.
    HWND open(KZClass* cls = testControllerClass()) {
        // QYApplicationNewWindow hands back a controller the test owns even when the window could
        // not be made, and in that case the handle read below is null.
        const QYWindowConfig config = defaultWindowConfig();
        controller = QYApplicationNewWindow(cls, &config);
        window = QYWindowControllerGetHWND(controller);
        // Pumping handles whatever creation left queued before the caller checks the window's
        // state.
        pumpMessages();
        return window;
    }

    // Injects a headless window event and pumps, so the messages it produces have been handled by
    // the time the call returns.
    void event(Win32HeadlessEvent happening) {
        Win32HeadlessWindowEvent(window, happening);
        pumpMessages();
    }

    // Counts how many of the types in recordedEventTypes equal the given one.
    size_t eventsOfType(int32_t type) const {
        return static_cast<size_t>(
            std::count(recordedEventTypes().begin(), recordedEventTypes().end(), type));
    }

    QYWindowController* controller = nullptr;
    HWND window = nullptr;
};

TEST_F(WindowProcedure, TheControllerIsTheWindowsUserDataAndWasPaintedOnCreation) {
    open();
    // The window's GWLP_USERDATA slot must hold the controller pointer, and the controller must
    // have handled exactly one paint by the time open returns.
    EXPECT_EQ(reinterpret_cast<QYWindowController*>(GetWindowLongPtrW(window, GWLP_USERDATA)), controller);
    EXPECT_EQ(controller->painted, 1u);
}

TEST_F(WindowProcedure, AWindowThatRefusesItsCreationLeavesTheControllerWithoutAHandle) {
    // The loop is started so that the application's window table exists. A refused window must
    // leave the table empty, while the controller object itself is still returned.
    startLoop(testDelegateClass());
    EXPECT_EQ(open(refusingControllerClass()), nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->hWnd, nullptr);
    EXPECT_EQ(tableCount(), 0);
}

TEST_F(WindowProcedure, EveryCallOfWindowProcRunsInItsOwnAutoreleasePool) {
    open(autoreleasingControllerClass());
    // A plain object starts with a count of 1, and this test is its only owner.
    pooledObject = KZInit(KZAlloc(KZObjectClass(), 0));
    EXPECT_EQ(SendMessageW(window, firstPrivateMessage, 0, 0), 7);
    // Inside the handler the autorelease has not yet been drained, so the count is 1 plus the
    // retain, which is 2. After the call it is 1 again, so a pool around that single call drained
    // it; an outer pool would still hold the object.
    EXPECT_EQ(countInsideHandler, 2u);
    EXPECT_EQ(windowProcCountOf(pooledObject), 1u);
    pooledObject = KZRelease(pooledObject);
}

// Under QYTickPolicyWhileActive alone, losing the focus stops ticking and regaining it starts
// ticking again. With QYTickPolicyWhileInactive added, a focus loss leaves ticking on.
TEST_F(WindowProcedure, DeactivatingTheApplicationStopsTickingUnderPolicyOneAndNotUnderPolicyThree) {
    open();
    QYWindowControllerSetTickPolicy(controller, QYTickPolicyWhileActive);
    QYWindowControllerStartTicking(controller);
    event(Win32HeadlessEvent::FocusLost);
    EXPECT_FALSE(QYWindowControllerIsTicking(controller));
    event(Win32HeadlessEvent::FocusGained);
    EXPECT_TRUE(QYWindowControllerIsTicking(controller));

    QYWindowControllerSetTickPolicy(controller, QYTickPolicyWhileActive | QYTickPolicyWhileInactive);
    event(Win32HeadlessEvent::FocusLost);
    EXPECT_TRUE(QYWindowControllerIsTicking(controller));
}

TEST_F(WindowProcedure, AMinimiseStopsTickingUnlessThePolicyKeepsMinimisedWindowsTicking) {
    const uint32_t policies[] = {QYTickPolicyWhileActive,
                                 QYTickPolicyWhileActive | QYTickPolicyWhileMinimized};
    // Each policy gets a fresh window. The expected ticking state follows the minimised bit:
    // WhileActive alone gives false, and WhileActive with WhileMinimized gives true.
    for (const uint32_t policy : policies) {
        SCOPED_TRACE(policy);
        open();
        QYWindowControllerSetTickPolicy(controller, policy);
        QYWindowControllerStartTicking(controller);
        event(Win32HeadlessEvent::Minimized);
        EXPECT_TRUE(controller->minimized);
        EXPECT_EQ(QYWindowControllerIsTicking(controller), (policy & QYTickPolicyWhileMinimized) != 0);
        // Released here because the next pass's open overwrites the field; TearDown then sees only
        // what is left.
        controller = static_cast<QYWindowController*>(KZRelease(controller));
    }
}

TEST_F(WindowProcedure, ARestoreOfTheActiveWindowStartsTickingUnderPolicyOne) {
    // Minimising stops ticking even though the window stays the active one. Both facts are
    // asserted before the restore, because this case relies on the restored window being the
    // active one.
    open();
    QYWindowControllerSetTickPolicy(controller, QYTickPolicyWhileActive);
    QYWindowControllerStartTicking(controller);
    event(Win32HeadlessEvent::Minimized);
    ASSERT_FALSE(QYWindowControllerIsTicking(controller));
    ASSERT_EQ(GetActiveWindow(), window);
    event(Win32HeadlessEvent::Restored);
    EXPECT_FALSE(controller->minimized);
    EXPECT_TRUE(QYWindowControllerIsTicking(controller));
}

TEST_F(WindowProcedure, ARestoreWithoutTheActivePolicyBitLeavesTickingOff) {
    // No policy is set and ticking was never started, so neither message has any ticking to bring
    // back.
    open();
    event(Win32HeadlessEvent::Minimized);
    event(Win32HeadlessEvent::Restored);
    EXPECT_FALSE(QYWindowControllerIsTicking(controller));
}

TEST_F(WindowProcedure, GainingTheFocusResetsEveryInputAndRaisesTheFocusEvent) {
    // Runs once with QYWindowOptionDisconnectOnReset cleared and once with it set; each pass opens
    // and releases its own window.
    for (const bool disconnects : {false, true}) {
        SCOPED_TRACE(disconnects ? "disconnect on reset" : "reset");
        open();
        // Each original gamepad is released and replaced by a recording one, so the slot array
        // keeps exactly one reference per slot.
        for (QYGamepad*& gamepad : controller->gamepads) {
            KZRelease(gamepad);
            gamepad = static_cast<QYGamepad*>(KZInit(KZAlloc(windowProcRecordingGamepadClass(), 0)));
        }
        const uint32_t options = QYWindowControllerGetOptions(controller);
        // The option is set or cleared from the current options rather than assumed from the
        // default configuration.
        QYWindowControllerSetOptions(controller, disconnects
                                                     ? options | QYWindowOptionDisconnectOnReset
                                                     : options & ~uint32_t{QYWindowOptionDisconnectOnReset});
        QYKeyboard* keyboard = QYWindowControllerGetKeyboard(controller);
        // A key is held before the focus change, and the focus gain must clear its live Down bit.
        QYKeyboardKeyDown(keyboard, KeyA);
        ASSERT_NE(QYKeyboardGetLiveKeyState(keyboard, KeyA) & QYButtonStateDown, 0);
        // Records from the setup above are dropped, so only the effects of WM_SETFOCUS remain.
        gamepadResets.clear();
        recordedEventTypes().clear();

        // The message is sent rather than posted, so the window procedure has run when
        // SendMessageW returns.
        EXPECT_EQ(SendMessageW(window, WM_SETFOCUS, 0, 0), 0);
        EXPECT_EQ(QYKeyboardGetLiveKeyState(keyboard, KeyA) & QYButtonStateDown, 0);
        // There is one record per gamepad slot, in slot order. With the option, each slot's
        // disconnect ran (0); without it, each slot's reset ran (1).
        ASSERT_EQ(gamepadResets.size(), size_t{QY_MAX_GAMEPADS});
        for (size_t slot = 0; slot < gamepadResets.size(); ++slot) {
            EXPECT_EQ(gamepadResets[slot].first, controller->gamepads[slot]);
            EXPECT_EQ(gamepadResets[slot].second, disconnects ? 0 : 1);
        }
        // Exactly one event type is recorded, the gained-focus one.
        EXPECT_EQ(recordedEventTypes(), std::vector<int32_t>{QYEventWindowGainedFocus});
        controller = static_cast<QYWindowController*>(KZRelease(controller));
    }
}

// ptMinTrackSize starts at 11 by 22 in each case, so an axis that keeps 11 or 22 was not written.
// For {0, 240} only y becomes 240; for {0, 0} both axes keep their start values.
TEST_F(WindowProcedure, TheMinimumSizeFillsOnlyTheAxesAboveZero) {
    struct Case {
        int32_t minWidth;
        int32_t minHeight;
        LONG x;
        LONG y;
    };
    const Case cases[] = {{0, 240, 11, 240}, {320, 0, 320, 22}, {320, 240, 320, 240}, {0, 0, 11, 22}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minWidth) + " x " + std::to_string(c.minHeight));
        controller->minWidth = c.minWidth;
        controller->minHeight = c.minHeight;
        MINMAXINFO info{};
        info.ptMinTrackSize = POINT{11, 22};
        // The handler answers 0 and writes through the MINMAXINFO pointer in lParam, which stays
        // valid because the message is sent synchronously.
        EXPECT_EQ(SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
        EXPECT_EQ(info.ptMinTrackSize.x, c.x);
        EXPECT_EQ(info.ptMinTrackSize.y, c.y);
    }
}

TEST_F(WindowProcedure, AMenuCharacterClosesTheMenuWithoutABeep) {
    open();
    // The expected result has 1 in the high word and 0 in the low word.
    EXPECT_EQ(SendMessageW(window, WM_MENUCHAR, 'x', 0), 0x10000);
}

TEST_F(WindowProcedure, CloseWithTheCloseEventOptionRaisesTheEventAndKeepsTheWindow) {
    // With QYWindowOptionCloseEvent set, a close becomes a single QYEventWindowClose event. The
    // window stays alive and in the application table, and the delegate is not told that a last
    // window closed.
    startLoop(testDelegateClass());
    open();
    QYWindowControllerSetOptions(controller,
                                 QYWindowControllerGetOptions(controller) | QYWindowOptionCloseEvent);
    event(Win32HeadlessEvent::Close);
    EXPECT_EQ(eventsOfType(QYEventWindowClose), 1u);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(tableEntry(window), controller);
    EXPECT_EQ(delegateScript().lastWindowCloses, 0);
}

TEST_F(WindowProcedure, CloseWithoutTheOptionClosesTheWindowThroughTheApplication) {
    startLoop(testDelegateClass());
    open();
    // The table holds the only reference: the window procedure's own keeps the controller alive
    // through the close.
    controller = static_cast<QYWindowController*>(KZRelease(controller));
    // Without the option, the close destroys the window and removes it from the table. No close
    // event is raised, and the delegate is told once that the last window closed.
    event(Win32HeadlessEvent::Close);
    EXPECT_EQ(eventsOfType(QYEventWindowClose), 0u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(tableCount(), 0);
    EXPECT_EQ(delegateScript().lastWindowCloses, 1);
}

TEST_F(WindowProcedure, ADpiChangeKeepsTheClientSizeAndLeavesThePositionAlone) {
    open();
    RECT before{};
    ASSERT_TRUE(GetClientRect(window, &before));
    // Drains the calls recorded so far, so the scan below sees only calls made in answer to the
    // DPI change.
    Win32HeadlessTakeCalls();
    // Sets the window's DPI and pumps, so the resulting messages are handled before the client
    // size is read again.
    Win32HeadlessSetWindowDpi(window, 144);
    pumpMessages();
    RECT after{};
    ASSERT_TRUE(GetClientRect(window, &after));
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    bool placed = false;
    for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls()) {
        // The recorded call text must match exactly, with its size and flag arguments; any other
        // call on the window is ignored.
        if (call.window == window && call.call == "SetWindowPos 0 0 640 480 0x16") placed = true;
    }
    EXPECT_TRUE(placed);
}

} // namespace
