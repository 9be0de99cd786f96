// The main loop on the headless back end, stepped pass by pass: launching and the window table,
// polling against waiting, the quit rules, closing the last window, COM failure, and a whole run
// of QYApplicationMain.
#include "ApplicationTestSupport.h"

#include "platform/QYApplication.h"
#include "platform/QYApplicationLoop.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads the retain count as the count word masked by KZObjectCountMask, with a relaxed atomic
// load.
uint32_t countOf(const void* object) {
    return __atomic_load_n(&static_cast<const KZObject*>(object)->countWord, __ATOMIC_RELAXED) &
           KZObjectCountMask;
}

// Used where the table holds a single window, so any object in it is that window.
QYWindowController* onlyWindow(QYApplicationLoop& loop) {
    return static_cast<QYWindowController*>(KZGetAnyObject(loop.state.windows));
}

// Only WM_QUIT is looked for, and it is removed when found. A true result therefore also takes the
// quit off the queue, leaving it clean for the next case.
bool quitIsQueued() {
    MSG message{};
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// No controller class is passed to startLoop, so the loop opens no window of its own. The single
// table entry is the one the delegate opened during launch.
TEST_F(HeadlessApplication, AWindowOpenedWhileLaunchingIsInTheTableBeforeTheFirstPass) {
    QYWindowController* opened = nullptr;
    delegateScript().onLaunch = [&opened] {
        const QYWindowConfig config = defaultWindowConfig();
        opened = QYApplicationNewWindow(testControllerClass(), &config);
    };
    startLoop(testDelegateClass());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(delegateScript().launches, 1);
    EXPECT_EQ(tableCount(), 1);
    EXPECT_EQ(tableEntry(QYWindowControllerGetHWND(opened)), opened);
    // The caller's reference and the table's.
    EXPECT_EQ(countOf(opened), 2u);
    KZRelease(opened);
}

// The delegate sees an empty table during launch, so the loop's own window is made after
// didFinishLaunching returns. The delegate releases its window at once, so each of the two entries
// ends with a count of 1.
TEST_F(HeadlessApplication, TheLoopsOwnFirstWindowComesAfterTheDelegatesAndIsHeldByTheTableAlone) {
    delegateScript().onLaunch = [this] {
        EXPECT_EQ(tableCount(), 0);
        const QYWindowConfig config = defaultWindowConfig();
        KZRelease(QYApplicationNewWindow(testControllerClass(), &config));
    };
    startLoop(testDelegateClass(), testControllerClass());
    EXPECT_EQ(tableCount(), 2);
    KZForeachObject(
        loop.state.windows,
        [](void* controller, void*) -> int32_t {
            EXPECT_EQ(countOf(controller), 1u);
            EXPECT_TRUE(IsWindow(QYWindowControllerGetHWND(static_cast<QYWindowController*>(controller))));
            return 0;
        },
        nullptr);
}

// No loop is running, so the window is created but recorded in no table. A null controller class
// gives no controller at all.
TEST_F(HeadlessApplication, AWindowMadeWhileNoApplicationRunsIsEnteredNowhereAndClosesDirectly) {
    const QYWindowConfig config = defaultWindowConfig();
    QYWindowController* controller = QYApplicationNewWindow(testControllerClass(), &config);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(IsWindow(QYWindowControllerGetHWND(controller)));
    EXPECT_EQ(countOf(controller), 1u);
    EXPECT_EQ(QYApplicationNewWindow(nullptr, &config), nullptr);
    // Without an application, closing closes the window and nothing else.
    const HWND window = QYWindowControllerGetHWND(controller);
    QYApplicationCloseWindow(controller);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QYWindowControllerGetHWND(controller), nullptr);
    EXPECT_FALSE(quitIsQueued());
    // Closing a null controller is accepted and has no effect.
    QYApplicationCloseWindow(nullptr);
    KZRelease(controller);
}

// The class name is not registered, so window creation fails. The controller is still returned,
// with a null HWND, and is kept out of the table.
TEST_F(HeadlessApplication, AControllerWhoseWindowFailedStaysOutOfTheTable) {
    startLoop(testDelegateClass());
    QYWindowConfig config = defaultWindowConfig();
    config.className = u"NoSuchWindowClass";
    QYWindowController* controller = QYApplicationNewWindow(testControllerClass(), &config);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(QYWindowControllerGetHWND(controller), nullptr);
    EXPECT_EQ(tableCount(), 0);
    KZRelease(controller);
}

// A ticking window makes the pass poll: 32 PeekMessageW attempts, each finding the queue empty and
// calling the idle hook. The object's count falls back to 1 by the end of the pass, so the pass
// drained what it autoreleased. The controller's count of 1 shows the snapshot gave back its
// reference.
TEST_F(HeadlessApplication, APassWithATickingWindowMakes32AttemptsThenEmptiesTheSnapshotAndDrains) {
    startLoop(testDelegateClass(), testControllerClass());
    QYWindowController* controller = onlyWindow(loop);
    QYWindowControllerStartTicking(controller);
    // The startup messages are taken first, so every attempt in the pass finds an empty queue.
    pumpMessages();
    void* object = KZInit(KZAlloc(KZObjectClass(), 0));
    countIdleCalls([object] {
        // What a pass's message handling autoreleases is gone when the pass returns.
        KZAutorelease(KZRetain(object));
    });
    EXPECT_TRUE(pass());
    EXPECT_EQ(idleCalls(), 32);
    EXPECT_EQ(countOf(object), 1u);
    EXPECT_EQ(KZListGetCount(loop.snapshot), 0);
    EXPECT_EQ(countOf(controller), 1u);
    EXPECT_EQ(delegateScript().shouldQuitCalls, 0);
    KZRelease(object);
}

TEST_F(HeadlessApplication, APassWithoutATickingWindowWaitsInGetMessageAndGoesOnWhenTheDelegateSaysNo) {
    startLoop(testDelegateClass(), testControllerClass());
    pumpMessages();
    countIdleCalls();
    // The headless back end never blocks: an empty queue gives WM_QUIT after the idle hook.
    EXPECT_TRUE(pass());
    // One wait met one empty queue. The delegate was asked once, refused, and so the pass returns
    // true.
    EXPECT_EQ(idleCalls(), 1);
    EXPECT_EQ(delegateScript().shouldQuitCalls, 1);
    EXPECT_EQ(KZListGetCount(loop.snapshot), 0);
}

// A pass goes on only when a delegate exists and refuses the quit. This holds both while waiting
// and while polling.
TEST_F(HeadlessApplication, AQuitEndsThePassOnlyWhenTheDelegateAgreesOrThereIsNone) {
    struct Case {
        const char* name;
        bool withDelegate;
        bool answer;
        bool ticking;
        bool goesOn;
    };
    const Case cases[] = {
        {"waiting, delegate says no", true, false, false, true},
        {"waiting, delegate agrees", true, true, false, false},
        {"waiting, no delegate", false, false, false, false},
        {"polling, delegate says no", true, false, true, true},
        {"polling, delegate agrees", true, true, true, false},
        {"polling, no delegate", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is reset for each case so that call counts do not add up across iterations.
        delegateScript() = DelegateScript{};
        delegateScript().shouldQuitAnswer = c.answer;
        startLoop(c.withDelegate ? testDelegateClass() : nullptr, testControllerClass());
        if (c.ticking) QYWindowControllerStartTicking(onlyWindow(loop));
        pumpMessages();
        // The quit is queued before the pass, so the pass's first look at the queue finds it.
        PostQuitMessage(0);
        countIdleCalls();
        EXPECT_EQ(pass(), c.goesOn);
        EXPECT_EQ(delegateScript().shouldQuitCalls, c.withDelegate ? 1 : 0);
        // While polling, a refused quit is dispatched like any message and the attempts go on.
        if (c.ticking && c.goesOn) {
            // Of the 32 attempts, one found the quit, so 31 met an empty queue.
            EXPECT_EQ(idleCalls(), 31);
        }
        if (c.goesOn) {
            // After a refused quit the loop still runs normal passes.
            EXPECT_TRUE(pass());
        }
        // Each case ends its own loop, clears the hook and drains anything left over, so the next
        // case starts from an empty queue.
        endLoop();
        EXPECT_EQ(QYApplicationGetRunningState(), nullptr);
        Win32HeadlessSetIdleHook({});
        pumpMessages();
    }
}

// Closing one of two windows tells no one. Only the close that empties the table calls
// lastWindowDidClose, or posts WM_QUIT when there is no delegate.
TEST_F(HeadlessApplication, ClosingTheLastWindowTellsTheDelegateOrPostsAQuitWithoutOne) {
    for (const bool withDelegate : {true, false}) {
        SCOPED_TRACE(withDelegate ? "delegate" : "no delegate");
        delegateScript() = DelegateScript{};
        startLoop(withDelegate ? testDelegateClass() : nullptr);
        const QYWindowConfig config = defaultWindowConfig();
        QYWindowController* first = QYApplicationNewWindow(testControllerClass(), &config);
        QYWindowController* second = QYApplicationNewWindow(testControllerClass(), &config);
        ASSERT_EQ(tableCount(), 2);
        const HWND secondWindow = QYWindowControllerGetHWND(second);

        QYApplicationCloseWindow(second);
        EXPECT_EQ(tableCount(), 1);
        EXPECT_FALSE(IsWindow(secondWindow));
        EXPECT_EQ(QYWindowControllerGetHWND(second), nullptr);
        EXPECT_EQ(delegateScript().lastWindowCloses, 0);
        EXPECT_FALSE(quitIsQueued());
        KZRelease(second);

        QYApplicationCloseWindow(first);
        EXPECT_EQ(tableCount(), 0);
        EXPECT_EQ(delegateScript().lastWindowCloses, withDelegate ? 1 : 0);
        EXPECT_EQ(quitIsQueued(), !withDelegate);
        KZRelease(first);
        endLoop();
    }
}

// A window destroyed outside the close path (by a parent, or directly) has already taken the
// controller's handle away: its close still finds the controller's entry. A second close, or a
// controller that was never listed, changes nothing and does not end the application again.
TEST_F(HeadlessApplication, ClosingFindsAWindowDestroyedElsewhereAndEndsTheApplicationOnce) {
    delegateScript() = DelegateScript{};
    startLoop(testDelegateClass());
    const QYWindowConfig config = defaultWindowConfig();
    QYWindowController* controller = QYApplicationNewWindow(testControllerClass(), &config);
    ASSERT_EQ(tableCount(), 1);
    // Destroying the window directly already clears the controller's HWND before any close is
    // requested.
    DestroyWindow(QYWindowControllerGetHWND(controller));
    EXPECT_EQ(QYWindowControllerGetHWND(controller), nullptr);

    // The close still finds the table entry without the HWND and counts one last-window close. The
    // second close finds no entry and leaves the count at 1.
    QYApplicationCloseWindow(controller);
    EXPECT_EQ(tableCount(), 0);
    EXPECT_EQ(delegateScript().lastWindowCloses, 1);
    QYApplicationCloseWindow(controller);
    EXPECT_EQ(delegateScript().lastWindowCloses, 1);
    KZRelease(controller);
    endLoop();
}

// A controller drives one window: asking it for a second is refused and keeps the first.
TEST_F(HeadlessApplication, AControllerRefusesASecondWindow) {
    const QYWindowConfig config = defaultWindowConfig();
    // The controller is built directly rather than through the application, so the window is
    // entered in no table.
    auto* controller = static_cast<QYWindowController*>(KZInit(KZAlloc(testControllerClass(), 0)));
    const HWND first = QYWindowControllerCreateWindow(controller, &config);
    ASSERT_NE(first, nullptr);
    QYReportRecorderClear();
    // The error callback sends runtime check failures to the report hook for this one call, and is
    // removed straight after so later tests are unaffected.
    KZSetErrorCallback(QYReportErrorHook);
    EXPECT_EQ(QYWindowControllerCreateWindow(controller, &config), nullptr);
    KZSetErrorCallback(nullptr);
    EXPECT_EQ(QYWindowControllerGetHWND(controller), first);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("Failed Runtime Check( controller->hWnd == nullptr )"), std::string::npos);
    KZRelease(controller);
    // Releasing the test's only reference also destroys the first window.
    EXPECT_FALSE(IsWindow(first));
}

// Outside the loop the answer is false. Inside it without a delegate it is true. With a delegate,
// each call asks it again, so two questions give two counted calls.
TEST_F(HeadlessApplication, ShouldQuitIsFalseOutsideTheLoopAndTrueInsideItWithoutADelegate) {
    EXPECT_FALSE(QYApplicationShouldQuit());
    startLoop(nullptr);
    EXPECT_TRUE(QYApplicationShouldQuit());
    endLoop();
    EXPECT_FALSE(QYApplicationShouldQuit());
    delegateScript().shouldQuitAnswer = true;
    startLoop(testDelegateClass());
    EXPECT_TRUE(QYApplicationShouldQuit());
    delegateScript().shouldQuitAnswer = false;
    EXPECT_FALSE(QYApplicationShouldQuit());
    EXPECT_EQ(delegateScript().shouldQuitCalls, 2);
}

TEST_F(HeadlessApplication, QuitPostsAQuitMessageWithExitCodeZero) {
    QYApplicationQuit();
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
}

// The COM failure is reported at level 4 with code 1001, but the loop still starts and opens its
// controller window.
TEST_F(HeadlessApplication, AFailedCOMStartIsReportedAsFatalAndTheLoopStillRuns) {
    Win32SetCoInitializeFailure(true);
    startLoop(testDelegateClass(), testControllerClass());
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 4u);
    EXPECT_EQ(reports[0].code, 1001u);
    EXPECT_EQ(reports[0].flags, 0u);
    EXPECT_EQ(reports[0].text, "Application failed to become multithreaded.");
    EXPECT_FALSE(loop.comInitialized);
    EXPECT_TRUE(pass());
    EXPECT_EQ(tableCount(), 1);
}

TEST_F(HeadlessApplication, ASuccessfulCOMStartReportsNothing) {
    startLoop(testDelegateClass());
    EXPECT_TRUE(loop.comInitialized);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

// The hook records the window during the single pass. By the time QYApplicationMain returns, that
// window has been destroyed and the running state cleared.
TEST_F(HeadlessApplication, MainRunsUntilTheQuitAndEndsByClosingEveryWindow) {
    HWND window = nullptr;
    int passes = 0;
    Win32HeadlessSetIdleHook([&window, &passes] {
        QYApplicationState* state = QYApplicationGetRunningState();
        ASSERT_NE(state, nullptr);
        window = QYWindowControllerGetHWND(static_cast<QYWindowController*>(KZGetAnyObject(state->windows)));
        ++passes;
    });
    const QYWindowConfig config = defaultWindowConfig();
    // Without a delegate, the quit the headless GetMessageW gives for an empty queue ends the loop.
    EXPECT_EQ(QYApplicationMain(nullptr, nullptr, nullptr, testControllerClass(), &config), 0);
    EXPECT_EQ(passes, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QYApplicationGetRunningState(), nullptr);
}

// The third idle call flips the answer. Each of the three passes asks once: the first two are
// refused, and the third ends the run. Ending this way calls lastWindowDidClose zero times.
TEST_F(HeadlessApplication, MainWithADelegateEndsOnlyOnceTheDelegateAgrees) {
    int passes = 0;
    Win32HeadlessSetIdleHook([&passes] {
        if (++passes == 3) delegateScript().shouldQuitAnswer = true;
    });
    const QYWindowConfig config = defaultWindowConfig();
    EXPECT_EQ(QYApplicationMain(nullptr, nullptr, testDelegateClass(), testControllerClass(), &config), 0);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(delegateScript().launches, 1);
    EXPECT_EQ(delegateScript().shouldQuitCalls, 3);
    EXPECT_EQ(delegateScript().lastWindowCloses, 0);
}

} // namespace
