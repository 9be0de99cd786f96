// Window tick scheduling on the Win32 stand-in's headless back end with the virtual performance
// counter: tick rates over one simulated second, the first-paint gate, ticks skipped while the
// previous one is busy on a one-thread pool, the order of the start, tick and stop hooks, the
// refused pool change, inline ticks without a pool, finalize's wait and the Windows-key fix-up.
#include "ApplicationTestSupport.h"

#include "platform/QYApplicationLoop.h"
#include "platform/QYEvent.h"
#include "platform/QYKeyboard.h"
#include "platform/QYKeys.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYWindowController.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadPool.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The virtual performance counter counts this many ticks per simulated second. One counter tick is
// therefore a nanosecond, and the 10000-tick step in ticksInOneSecond is 10 microseconds.
constexpr LONGLONG windowTicksTicksPerSecond = 1000000000;
constexpr LONGLONG startTicks = 7 * windowTicksTicksPerSecond;

// A unique_ptr deleter that drops one KZ reference, so clearing the fixture's vectors releases the
// controllers and pools it made.
struct WindowTicksReleaser {
    void operator()(void* object) const { KZRelease(object); }
};
using WindowTicksOwned = std::unique_ptr<void, WindowTicksReleaser>;

// Holds the hook that reaches it until the test opens it, and counts the arrivals.
class Gate {
public:
    // Closing needs no notification: only pass waits on the closed flag, and it checks the flag
    // after counting its arrival.
    void close() {
        const std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    // Wakes every hook blocked in pass. A gate starts open, so a test must close it before the
    // hook reaches it.
    void open() {
        const std::lock_guard<std::mutex> hold(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    // The arrival is counted and announced before waiting, so awaitArrivals can return while the
    // hook is still held. One condition variable serves both waits, hence notify_all.
    void pass() {
        std::unique_lock<std::mutex> hold(mutex_);
        ++arrivals_;
        changed_.notify_all();
        changed_.wait(hold, [this] { return !closed_; });
    }
    // Arrivals are never reset, so count is the running total of passes through this gate.
    void awaitArrivals(int count) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [this, count] { return arrivals_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int arrivals_ = 0;
};

// What the test controller's hooks saw, from whichever thread ran them.
struct HookLog {
    // The mutex guards calls and keys. ticks and tickingStateInTick are atomics instead, because
    // the tick hook may run on a pool thread while the test reads them.
    std::mutex mutex;
    std::vector<std::string> calls;                // "start", "tick", "stop" in the order they ran
    std::vector<std::pair<int32_t, int32_t>> keys; // type and key number of each key event
    std::atomic<int> ticks{0};
    std::atomic<uint32_t> tickingStateInTick{0};
    // Optional gates at which the start and tick hooks block; null lets them through.
    Gate* startGate = nullptr;
    Gate* tickGate = nullptr;

    void note(const char* call) {
        const std::lock_guard<std::mutex> hold(mutex);
        calls.emplace_back(call);
    }
    // Hands back the calls made since the previous take and leaves the list empty, so each check
    // sees only what ran after the last one.
    std::vector<std::string> takeCalls() {
        const std::lock_guard<std::mutex> hold(mutex);
        return std::exchange(calls, {});
    }
};

// The hooks receive only the controller, so they reach the log through this pointer. The fixture
// sets it in SetUp and clears it in TearDown after the controllers are gone.
HookLog* hookLog = nullptr;

// Notes the call before blocking at the start gate, so the log already shows the start while the
// hook is held.
void didStart(QYWindowController*) {
    hookLog->note("start");
    if (hookLog->startGate != nullptr) hookLog->startGate->pass();
}

void didStop(QYWindowController*) {
    hookLog->note("stop");
}

void tick(QYWindowController* controller) {
    // tickingState is a plain field, so atomic_ref reads it atomically from whichever thread runs
    // the hook. When the tick runs inline it reads 1 here, and the field is 0 again once the call
    // returns.
    hookLog->tickingStateInTick = std::atomic_ref<uint32_t>(controller->tickingState).load();
    hookLog->note("tick");
    if (hookLog->tickGate != nullptr) hookLog->tickGate->pass();
    // Counted only after the gate lets the hook through, so a held tick leaves ticks at 0.
    ++hookLog->ticks;
}

void recordKeyEvent(QYWindowController*, QYEvent* event) {
    // Keeps only key events: the category bits of the type must equal the key category.
    if ((QYEventGetType(event) & QYEventCategoryMask) != QYEventCategoryKey) return;
    const std::lock_guard<std::mutex> hold(hookLog->mutex);
    hookLog->keys.emplace_back(QYEventGetType(event), QYEventGetKeyCode(event));
}

// While set, WM_PAINT never reaches the default window procedure, as for a window not yet shown.
bool holdPaint = false;

LRESULT paintHoldingWindowProc(QYWindowController* controller, UINT message, WPARAM wParam, LPARAM lParam) {
    // The paint is swallowed without going to the base procedure. The controller's painted count
    // stays 0, and the first-paint gate keeps ticks off.
    if (message == WM_PAINT && holdPaint) return 0;
    return QYWindowControllerWindowProc(controller, message, wParam, lParam);
}

// Replaces the window procedure, the three tick hooks and the event handler on one interface; all
// the hooks feed hookLog.
void installHooks(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYWindowController());
    auto* slots = reinterpret_cast<QYWindowControllerInterface*>(interface);
    slots->windowProc = paintHoldingWindowProc;
    slots->tickingDidStart = didStart;
    slots->tickingDidStop = didStop;
    slots->tick = tick;
    slots->handleEvent = recordKeyEvent;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

KZClass* tickingControllerClass() {
    static KZLazyClass lazy;
    static const KZClassDefinition definition{
        "QYTicksTestController", QYWindowControllerClass, 0, 0, nullptr, nullptr, installHooks};
    return KZGetLazyClass(&lazy, definition);
}

void advance(LONGLONG ticks) {
    // Nothing ticks on its own. Moving the counter only makes a later QYWindowControllerCheckTick
    // find the tick due.
    Win32AdvanceVirtualPerformanceCounter(ticks);
}

class WindowTicks : public ::testing::Test {
protected:
    void SetUp() override {
        // The back end starts first, and the virtual counter is enabled before any window exists.
        // holdPaint is reset in case an earlier test left it set.
        ASSERT_TRUE(Win32StartHeadlessBackEnd());
        Win32EnableVirtualPerformanceCounter(startTicks);
        QYReportRecorderClear();
        hookLog = &log;
        holdPaint = false;
    }

    void TearDown() override {
        // Controllers go before pools, so each controller can finish its tick in flight while its
        // pool still exists. They also go before hookLog is cleared, because finalize runs the
        // stop hook.
        controllers.clear();
        pools.clear();
        hookLog = nullptr;
        holdPaint = false;
        Win32DisableVirtualPerformanceCounter();
        Win32StopBackEnd();
    }

    // A shown window whose first WM_PAINT has been handled, unless holdPaint is set.
    QYWindowController* openWindow() {
        QYWindowConfig config = defaultWindowConfig();
        // Made directly rather than through an application, and owned by the controllers vector
        // until TearDown.
        auto* controller = static_cast<QYWindowController*>(KZInit(KZAlloc(tickingControllerClass(), 0)));
        controllers.emplace_back(controller);
        // EXPECT rather than ASSERT, because this helper returns a value.
        EXPECT_NE(QYWindowControllerCreateWindow(controller, &config), nullptr);
        // A held paint stays pending: pumping would only bring it back.
        if (!holdPaint) pumpMessages();
        return controller;
    }

    KZThreadPool* newPool(int32_t threads) {
        auto* pool = static_cast<KZThreadPool*>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
        pools.emplace_back(pool);
        // The tests use one thread, so a held hook keeps the later ones queued behind it.
        KZThreadPoolSetThreadCount(pool, threads);
        return pool;
    }

    // Ticks in one simulated second of checks every 10 microseconds, as a spinning loop makes them.
    int ticksInOneSecond(QYWindowController* controller) {
        // 100000 checks, 10000 counter ticks apart, cover one simulated second; each check may
        // start a tick that has fallen due.
        constexpr LONGLONG step = 10000;
        const int before = log.ticks;
        for (LONGLONG elapsed = 0; elapsed < windowTicksTicksPerSecond; elapsed += step) {
            QYWindowControllerCheckTick(controller);
            advance(step);
        }
        return log.ticks - before;
    }

    HookLog log;
    std::vector<WindowTicksOwned> controllers;
    std::vector<WindowTicksOwned> pools;
};

TEST_F(WindowTicks, OneSimulatedSecondGivesTheRateClampedToOneThroughAThousand) {
    struct Case {
        uint32_t rate;
        int ticks;
        int tolerance;
    };
    // Rate 0 is raised to 1, and 5000 is lowered to 1000. A run's first tick is due at once, so
    // rate 1 ticks at the start of the second and not again before it ends. The two highest rates
    // are allowed one tick either way.
    const Case cases[] = {{60, 60, 0}, {0, 1, 0}, {1, 1, 0}, {5000, 1000, 1}, {1000, 1000, 1}};
    for (const Case& test : cases) {
        QYWindowController* controller = openWindow();
        QYWindowControllerSetTickRate(controller, test.rate);
        QYWindowControllerStartTicking(controller);
        EXPECT_NEAR(ticksInOneSecond(controller), test.ticks, test.tolerance) << "rate " << test.rate;
        // Each case's window stays in the controllers vector until TearDown; stopping it here ends
        // its run before the next case opens another.
        QYWindowControllerStopTicking(controller, true);
    }
}

TEST_F(WindowTicks, NoTickBeforeTheFirstPaintThenTheFirstIsDueAtOnce) {
    // Set before opening, so the first WM_PAINT is swallowed and left pending.
    holdPaint = true;
    QYWindowController* controller = openWindow();
    QYWindowControllerStartTicking(controller);
    // A whole second of checks gives nothing while no paint has been handled.
    EXPECT_EQ(ticksInOneSecond(controller), 0);

    holdPaint = false;
    // The pending paint now reaches the base procedure. The first check after it ticks at once,
    // although the second of checks has long passed.
    pumpMessages();
    ASSERT_EQ(controller->painted, 1u);
    EXPECT_TRUE(QYWindowControllerCheckTick(controller));
    EXPECT_EQ(log.ticks, 1);
}

TEST_F(WindowTicks, WithoutAPoolEachHookRunsBeforeTheCallReturns) {
    QYWindowController* controller = openWindow();
    // Without a pool, the start hook runs before StartTicking returns.
    QYWindowControllerStartTicking(controller);
    EXPECT_EQ(log.takeCalls(), std::vector<std::string>{"start"});

    EXPECT_TRUE(QYWindowControllerCheckTick(controller));
    EXPECT_EQ(log.takeCalls(), std::vector<std::string>{"tick"});
    // During the hook tickingState is 1; after the inline tick it is 0 again.
    EXPECT_EQ(log.tickingStateInTick, 1u);
    EXPECT_EQ(controller->tickingState, 0u);
    // Not due again until one period after the check.
    EXPECT_FALSE(QYWindowControllerCheckTick(controller));

    // Stopping without waiting still runs the stop hook inline. After it, a check neither ticks
    // nor calls any hook.
    QYWindowControllerStopTicking(controller, false);
    EXPECT_EQ(log.takeCalls(), std::vector<std::string>{"stop"});
    EXPECT_FALSE(QYWindowControllerCheckTick(controller));
    EXPECT_TRUE(log.takeCalls().empty());
}

TEST_F(WindowTicks, ADueTickIsSkippedWhileThePreviousRunsAndTheNextComesOnePeriodAfterTheCheck) {
    QYWindowController* controller = openWindow();
    // The pool has one thread. The held tick occupies it, so the check below finds the previous
    // tick still running.
    KZThreadPool* pool = newPool(1);
    QYWindowControllerSetTickThreads(controller, pool);
    QYWindowControllerStartTicking(controller);
    // The period in counter ticks, read once ticking has started.
    const LONGLONG period = controller->tickPeriod;
    Gate gate;
    gate.close();
    log.tickGate = &gate;

    EXPECT_TRUE(QYWindowControllerCheckTick(controller));
    gate.awaitArrivals(1);
    // This is a period and a half after the first check, so a tick is due.
    advance(period + period / 2);
    // Due, but the first tick still runs: skipped, and the schedule restarts from here.
    EXPECT_TRUE(QYWindowControllerCheckTick(controller));
    // CheckTick answered true for a due tick, yet tickingState is still 1 and the tick count stays
    // 1 afterwards. True means the tick was due, not that a new one ran.
    EXPECT_EQ(controller->tickingState, 1u);
    gate.open();
    // Waits for the pool to drain, so the tick count and tickingState are final before they are
    // read.
    KZThreadPoolWaitForAllTasks(pool);
    EXPECT_EQ(log.ticks, 1);
    EXPECT_EQ(controller->tickingState, 0u);

    // The next tick comes one period after the skipped check, not after the first. One counter
    // tick short is not due; exactly one period is.
    advance(period - 1);
    EXPECT_FALSE(QYWindowControllerCheckTick(controller));
    advance(1);
    EXPECT_TRUE(QYWindowControllerCheckTick(controller));
    // Stopping with true leaves the log complete: two ticks between one start and one stop.
    QYWindowControllerStopTicking(controller, true);
    EXPECT_EQ(log.ticks, 2);
    EXPECT_EQ(log.takeCalls(), (std::vector<std::string>{"start", "tick", "tick", "stop"}));
}

TEST_F(WindowTicks, ChangingThePoolDuringATickIsReportedAndRefused) {
    QYWindowController* controller = openWindow();
    KZThreadPool* first = newPool(1);
    KZThreadPool* second = newPool(1);
    QYWindowControllerSetTickThreads(controller, first);
    QYWindowControllerStartTicking(controller);
    Gate gate;
    gate.close();
    log.tickGate = &gate;
    // The tick is held at the gate, so tickingState stays nonzero while the pool change is tried.
    ASSERT_TRUE(QYWindowControllerCheckTick(controller));
    gate.awaitArrivals(1);

    QYReportRecorderClear();
    // While QYReportErrorHook is the error callback, the failed runtime check becomes a recorded
    // report. The callback is cleared again straight after the call.
    KZSetErrorCallback(QYReportErrorHook);
    QYWindowControllerSetTickThreads(controller, second);
    KZSetErrorCallback(nullptr);
    // The refused change leaves the first pool in place, and exactly one report names the failed
    // check.
    EXPECT_EQ(QYWindowControllerGetTickThreads(controller), first);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("QYWindowControllerSetTickThreads: Failed Runtime Check( "
                                   "!KZAtomicLoad32( &_self->tickingState ) )"),
              std::string::npos)
        << reports[0].text;

    gate.open();
    KZThreadPoolWaitForAllTasks(first);
    // With the tick done and tickingState at 0, the same call is accepted.
    QYWindowControllerSetTickThreads(controller, second);
    EXPECT_EQ(QYWindowControllerGetTickThreads(controller), second);
    QYWindowControllerStopTicking(controller, true);
    EXPECT_EQ(log.takeCalls(), (std::vector<std::string>{"start", "tick", "stop"}));
}

TEST_F(WindowTicks, TwoStartsQueueOneStartAndAStopQueuesOneStopBehindTheQueuedTicks) {
    QYWindowController* controller = openWindow();
    KZThreadPool* pool = newPool(1);
    QYWindowControllerSetTickThreads(controller, pool);
    Gate gate;
    gate.close();
    // The gate holds the start hook on the pool's only thread, so everything queued after it
    // waits.
    log.startGate = &gate;

    QYWindowControllerStartTicking(controller);
    // The second start adds no second start hook to the log.
    QYWindowControllerStartTicking(controller);
    gate.awaitArrivals(1);
    // The tick waits in the queue behind the held start hook, and the stop behind the tick.
    EXPECT_TRUE(QYWindowControllerCheckTick(controller));
    // Two stops are made without waiting while the start hook is held; the log shows a single
    // stop, after the tick.
    QYWindowControllerStopTicking(controller, false);
    QYWindowControllerStopTicking(controller, false);
    // Nothing after the held start has run yet.
    EXPECT_EQ(log.ticks, 0);
    gate.open();
    // Stopping with true after the gate opens returns once the queued tick and stop have run.
    QYWindowControllerStopTicking(controller, true);
    EXPECT_EQ(log.takeCalls(), (std::vector<std::string>{"start", "tick", "stop"}));
}

TEST_F(WindowTicks, FinalizeWaitsForTheTickInFlight) {
    QYWindowController* controller = openWindow();
    KZThreadPool* pool = newPool(1);
    QYWindowControllerSetTickThreads(controller, pool);
    QYWindowControllerStartTicking(controller);
    Gate gate;
    gate.close();
    log.tickGate = &gate;
    // The tick is held on the pool thread before the controller is released.
    ASSERT_TRUE(QYWindowControllerCheckTick(controller));
    gate.awaitArrivals(1);

    // The test thread blocks in the release below, so another thread must open the gate. Whether
    // the gate opens before or during the release, the tick completes before the checks.
    std::thread opener([&gate] { gate.open(); });
    // The release here is expected to finalize the controller, which waits for the tick and runs
    // the stop hook.
    controllers.clear();
    opener.join();
    EXPECT_EQ(log.ticks, 1);
    EXPECT_EQ(log.takeCalls(), (std::vector<std::string>{"start", "tick", "stop"}));
}

TEST_F(WindowTicks, AWindowsKeyReleaseTheWindowMissedIsRaisedByTheNextTick) {
    // stillHeld marks the case where the headless back end also holds the key down, so the
    // keyboard's down state is real and must survive the tick.
    struct Case {
        const char* name;
        uint32_t modifier;
        int32_t key;
        SDL_Scancode scancode;
        bool stillHeld;
    };
    const Case cases[] = {
        {"left, released", QYModifierLeftMeta, KeyLeftMeta, SDL_SCANCODE_LGUI, false},
        {"right, released", QYModifierRightMeta, KeyRightMeta, SDL_SCANCODE_RGUI, false},
        {"left, still held", QYModifierLeftMeta, KeyLeftMeta, SDL_SCANCODE_LGUI, true},
    };
    for (const Case& test : cases) {
        QYWindowController* controller = openWindow();
        // The key is pressed on the headless back end first and pumped, so the back end itself
        // reports it held.
        if (test.stillHeld) {
            Win32HeadlessKey(QYWindowControllerGetHWND(controller), test.scancode, true);
            pumpMessages();
        }
        QYKeyboard* keyboard = QYWindowControllerGetKeyboard(controller);
        // The keyboard is told the key is down and the modifier is set, as if the window had seen
        // the press but missed the release.
        QYKeyboardKeyDown(keyboard, test.key);
        QYKeyboardSetModifiers(keyboard, test.modifier);
        // Cleared after the setup, so only what the tick raises is left.
        log.keys.clear();

        QYWindowControllerStartTicking(controller);
        // The first check after starting ticks at once.
        ASSERT_TRUE(QYWindowControllerCheckTick(controller)) << test.name;
        if (test.stillHeld) {
            EXPECT_TRUE(log.keys.empty()) << test.name;
            EXPECT_EQ(QYKeyboardGetLiveModifiers(keyboard) & test.modifier, test.modifier) << test.name;
        } else {
            // A released key yields exactly one key-up for that key, and the modifier bit is
            // cleared.
            EXPECT_EQ(log.keys, (std::vector<std::pair<int32_t, int32_t>>{{QYEventKeyUp, test.key}}))
                << test.name;
            EXPECT_EQ(QYKeyboardGetLiveModifiers(keyboard) & test.modifier, 0u) << test.name;
            // The snapshot that follows already sees the key up.
            EXPECT_EQ(QYKeyboardGetKeyState(keyboard, test.key) & QYButtonStateDown, 0) << test.name;
        }
        QYWindowControllerStopTicking(controller, true);
        // Releases the headless key held for the still-held case, so the next window starts with
        // nothing down.
        if (test.stillHeld) Win32HeadlessKey(QYWindowControllerGetHWND(controller), test.scancode, false);
        pumpMessages();
    }
}

TEST_F(WindowTicks, NullControllersDoNothing) {
    // Each of these entry points accepts a null controller and runs no hook.
    QYWindowControllerSetTickThreads(nullptr, nullptr);
    EXPECT_EQ(QYWindowControllerGetTickThreads(nullptr), nullptr);
    QYWindowControllerTickTask(nullptr);
    QYWindowControllerTickDidStartTask(nullptr);
    QYWindowControllerTickDidStopTask(nullptr);
    QYWindowControllerRaiseKeyEvent(nullptr, QYEventKeyUp, KeyLeftMeta);
    EXPECT_TRUE(log.takeCalls().empty());
}

using WindowTicksInTheLoop = HeadlessApplication;

// Each pass of the loop runs the due-check of its windows after their messages.
TEST_F(WindowTicksInTheLoop, APassRunsTheDueTickOfATickingWindow) {
    // This fixture has no HookLog or virtual counter of its own, so the test sets both up and
    // undoes them at the end. passLog must outlive endLoop, which runs the stop hook.
    HookLog passLog;
    hookLog = &passLog;
    Win32EnableVirtualPerformanceCounter(startTicks);
    // The loop is started with the ticking controller class, so its window carries the logging
    // hooks.
    startLoop(testDelegateClass(), tickingControllerClass());
    auto* controller = static_cast<QYWindowController*>(KZGetAnyObject(loop.state.windows));
    ASSERT_NE(controller, nullptr);
    // Handles the first paint, so the first-paint gate no longer holds ticks back.
    pumpMessages();
    QYWindowControllerStartTicking(controller);
    // The first pass finds the first tick due at once. A second pass without advancing the counter
    // finds nothing due, and after one more period the third pass ticks again.
    EXPECT_TRUE(pass());
    EXPECT_EQ(passLog.ticks, 1);
    EXPECT_TRUE(pass());
    EXPECT_EQ(passLog.ticks, 1);
    advance(controller->tickPeriod);
    EXPECT_TRUE(pass());
    EXPECT_EQ(passLog.ticks, 2);
    // Ending the loop stops ticking, which adds the stop hook to the log.
    endLoop();
    EXPECT_EQ(passLog.takeCalls(), (std::vector<std::string>{"start", "tick", "tick", "stop"}));
    hookLog = nullptr;
    Win32DisableVirtualPerformanceCounter();
}

} // namespace
