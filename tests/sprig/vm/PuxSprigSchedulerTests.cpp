// The thread scheduler through scripts: when started threads first run and in which order, the
// frame and time waits, pauses, stopping and the observer, failed threads, and the id counter.
#include "tests/sprig/vm/PuxSprigHostTest.h"

#include <climits>

namespace {

using SchedulerTest = PuxSprigHostTest;

TEST_F(SchedulerTest, ThreadsStartedInAPassFirstRunNextFrameLaterStartedFirst) {
    exec(R"(
        function worker(name) {
            while (true) {
                print(name, " ", frame)
                breakhere()
            }
        }
        function starter() {
            breakhere()
            startthread(worker, "a")
            startthread(worker, "b")
        }
    )");
    // starter stops at its breakhere at once; the scheduler skips the new record in pass 1 and
    // resumes it in pass 2, which is why both workers first print frame 2.
    EXPECT_EQ(startGlobal("starter"), 0);
    ticks(3);
    // The first part runs inside startthread; the pass after that resumes the newer thread first.
    EXPECT_EQ(console.output, "a 2\nb 2\nb 3\na 3\n");
}

TEST_F(SchedulerTest, BreakhereWaitsTheGivenNumberOfPasses) {
    exec(R"(
        function waiter(n) {
            breakhere()
            print("called ", frame)
            breakhere(n)
            print("resumed ", frame)
        }
    )");
    // Each case pairs the argument given to breakhere(n) with the expected output. waiter prints
    // "called 2" because a new record is skipped in pass 1 and resumed in pass 2. It then resumes
    // n passes later: 1 gives 3 and 3 gives 5. With 0 it resumes in the same pass, with -1 not
    // within the twelve passes, and a string waits like 1.
    const struct {
        Sprig::Value frames;
        const char* expected;
    } cases[] = {
        {Sprig::Value::makeInt(1), "called 2\nresumed 3\n"},
        {Sprig::Value::makeInt(3), "called 2\nresumed 5\n"},
        {Sprig::Value::makeInt(0), "called 2\nresumed 2\n"},
        {Sprig::Value::makeInt(-1), "called 2\n"},
        {key("not a number"), "called 2\nresumed 3\n"},
    };
    for (const auto& test : cases) {
        console.output.clear();
        // Frame and output start from zero for each case. Stopping every thread removes a waiter
        // left by the previous case, such as the -1 one, so each case starts with an empty thread
        // list.
        frame = 0;
        PuxSprigStopAllThreads();
        startGlobal("waiter", &test.frames);
        ticks(12);
        EXPECT_EQ(console.output, test.expected) << Sprig::typeName(&test.frames);
    }
}

TEST_F(SchedulerTest, BreaktimeCountsFrameTimeAndStandsStillWhilePaused) {
    exec(R"(
        function sleeper() {
            breakhere()
            print("called ", frame)
            breaktime(0.5)
            print("resumed ", frame)
        }
    )");
    startGlobal("sleeper");
    ticks(6, 0.2f);
    // 0.3, 0.1, then below zero: the third pass after the call.
    EXPECT_EQ(console.output, "called 2\nresumed 5\n");

    console.output.clear();
    frame = 0;
    startGlobal("sleeper");
    ticks(2, 0.2f);
    // sleeper starts at frame 0 and resumes in pass 2 with 0.5 to wait. It is paused through
    // passes 3 to 5, and the remaining time stays 0.5. After unpausing, passes 6, 7 and 8 leave
    // 0.3, 0.1 and below zero, so it resumes in pass 8.
    PuxSprigPauseAllThreads(true);
    ticks(3, 0.2f);
    PuxSprigPauseAllThreads(false);
    ticks(4, 0.2f);
    EXPECT_EQ(console.output, "called 2\nresumed 8\n");
}

TEST_F(SchedulerTest, BreakwhilerunningWaitsForTheOtherThreadsRemoval) {
    exec(R"(
        function short() { breakhere(2) }
        function main() {
            local id = startthread(short)
            breakwhilerunning(id)
            print("awake ", frame, " running ", threadrunning(id))
        }
    )");
    // main runs at once. startthread runs short up to its breakhere(2), and main then waits on
    // short's id.
    startGlobal("main");
    ticks(5);
    // short resumes and ends in pass 3 and goes at its end; main wakes in pass 4.
    EXPECT_EQ(console.output, "awake 4 running 0\n");
}

TEST_F(SchedulerTest, StoppedThreadCountsAsRunningUntilThePassEnds) {
    // The observer is set before any thread starts, so it records every removal, including the
    // quick thread's.
    PuxSprigSetThreadObserver(&observer);
    exec(R"(
        function sleeper() { while (true) { breakhere() } }
        function quick() { return 1 }
        function controller() {
            breakhere()
            local id = startthread(sleeper)
            print("quick ", startthread(quick))
            print("running ", threadrunning(id), " ", threadrunning(0))
            stopthread(id)
            print("after stop ", threadrunning(id))
            breakhere()
            print("next frame ", threadrunning(id))
            ::stopped <- id
        }
    )");
    // controller resumes in pass 2. startthread(quick) returns 0 because quick ends in its first
    // run, and threadrunning(0) gives 0. The stopped sleeper still reports 1 until that pass ends,
    // and 0 in pass 3.
    startGlobal("controller");
    ticks(4);
    EXPECT_EQ(console.output, "quick 0\nrunning 1 0\nafter stop 1\nnext frame 0\n");
    Sprig::Value stopped = exec("return stopped");
    ASSERT_EQ(stopped.type, Sprig::TypeInt);
    // The quick thread and the stopped one went at the end of pass 2, the controller later.
    ASSERT_EQ(observer.finished.size(), 3u);
    // Index 0 holds the quick thread and index 2 the controller, so the stopped sleeper is at
    // index 1.
    EXPECT_EQ(observer.finished[1], stopped.intValue());
    // No record is left after four passes.
    EXPECT_EQ(PuxSprigThreadCount(), 0);
}

TEST_F(SchedulerTest, ThreadidAndStartthreadWithATable) {
    exec(R"(
        holder <- {
            name = "holder"
            function show(word) {
                print(this.name, " ", word)
                ::inside <- threadid()
                breakhere()
            }
        }
        function main() {
            ::started <- startthread(holder, holder.show, "hi")
            ::outside <- threadid()
        }
    )");
    // holder is the first argument and becomes this for show, so this.name reads "holder". show's
    // first part runs inside startthread before any pass, which is why the output is already
    // there.
    startGlobal("main");
    EXPECT_EQ(console.output, "holder hi\n");
    const Sprig::Value inside = exec("return inside");
    const Sprig::Value started = exec("return started");
    const Sprig::Value outside = exec("return outside");
    ASSERT_EQ(started.type, Sprig::TypeInt);
    EXPECT_GE(started.intValue(), PuxSprigFirstThreadId);
    // inside is stored during that first run, so it equals the id startthread returned.
    EXPECT_EQ(inside.intValue(), started.intValue());
    // The caller's own record is current again after the started thread's first run.
    EXPECT_NE(outside.intValue(), started.intValue());
    // main runs as a scheduled thread with its own record, so threadid there is not 0.
    EXPECT_NE(outside.intValue(), 0);
}

TEST_F(SchedulerTest, StartthreadOfANonFunctionIsAnError) {
    exec(R"(
        function main() { startthread(5) }
    )");
    startGlobal("main");
    // The failure goes to the application's error list, and the text checked is the native's own
    // message.
    ASSERT_FALSE(app.errors.empty());
    EXPECT_NE(app.errors.back().find("startthread(func,...) called with non-function."), std::string::npos);
}

TEST_F(SchedulerTest, PauseNativesFromThreadsAndFromEngineCalls) {
    exec(R"(
        function counter(name) {
            while (true) {
                print(name, " ", frame)
                breakhere()
            }
        }
        function pauser() {
            breakhere()
            print("pause all others")
            threadpause(-1, 1)
        }
    )");
    Sprig::Value name = key("c");
    // counter prints "c 0" as it starts. Pass 1 skips its new record, so its next line comes in
    // pass 2.
    startGlobal("counter", &name);
    tick();
    // A direct call from engine code has no current record: nothing is paused.
    exec("threadpause(-1, 1)");
    tick();
    EXPECT_EQ(console.output, "c 0\nc 2\n");
    startGlobal("pauser");
    // pauser starts at frame 2 and is skipped in pass 3. In pass 4 counter prints, then pauser
    // resumes and pauses every other record, so pass 5 prints nothing.
    ticks(3);
    EXPECT_EQ(console.output, "c 0\nc 2\nc 3\nc 4\npause all others\n");
    // The local-pause native changes nothing on threads that are not paused or not local.
    EXPECT_EQ(exec("return threadpauselocal(0)").intValue(), 0);
    // Unpausing the global ones from engine code: every global pausable record changes.
    EXPECT_EQ(exec("return threadpauseglobal(0)").intValue(), 1);
    console.output.clear();
    // Only counter prints in pass 6, since pauser ended in pass 4 after its last line.
    tick();
    EXPECT_EQ(console.output, "c 6\n");
}

TEST_F(SchedulerTest, ThreadpauseableProtectsAThreadFromPauses) {
    exec(R"(
        function counter() {
            while (true) {
                print("c ", frame)
                breakhere()
            }
        }
        ::counterId <- startthread(counter)
        threadpauseable(counterId, 0)
        threadpause(counterId, 1)
    )");
    // Clearing drops the line counter printed inside startthread. Pass 2 still prints "c 2",
    // because counter was made unpausable before threadpause asked to pause it.
    console.output.clear();
    ticks(2);
    EXPECT_EQ(console.output, "c 2\n");
}

TEST_F(SchedulerTest, StoplocalthreadsKeepsGlobalThreads) {
    exec(R"(
        function loop(name) { while (true) { print(name); breakhere() } }
        startthread(loop, "local")
        startglobalthread(loop, "global")
    )");
    // Both loops printed once inside their start calls, and clearing drops those lines. After
    // stoplocalthreads, pass 1 skips the new global record and pass 2 prints it once.
    console.output.clear();
    exec("stoplocalthreads()");
    ticks(2);
    EXPECT_EQ(console.output, "global\n");
}

TEST_F(SchedulerTest, AFailedThreadLeavesTheList) {
    exec(R"(
        function failer() {
            breakhere()
            local nothing = null
            nothing.field = 1
        }
    )");
    startGlobal("failer");
    // failer waits at its breakhere, so its record is in the list. In pass 2 it resumes, fails on
    // the null field, and its record is removed.
    EXPECT_EQ(PuxSprigThreadCount(), 1);
    ticks(2);
    EXPECT_FALSE(app.errors.empty());
    EXPECT_EQ(PuxSprigThreadCount(), 0);
}

TEST_F(SchedulerTest, NoThreadAdvancesAfterAnErrorUntilTheNextCompile) {
    exec(R"(
        function ticker() { while (true) { print("tick ", frame); breakhere() } }
        function failer() { breakhere(); local nothing = null; nothing.field = 1 }
    )");
    startGlobal("ticker");
    startGlobal("failer");
    // Pass 1 skips both new records. In pass 2 ticker prints and failer fails, so passes 3 and 4
    // advance nothing.
    ticks(4);
    EXPECT_EQ(console.output, "tick 0\ntick 2\n");
    // Compiling and running fresh text lets the threads advance again, and ticker prints in pass
    // 5.
    exec("return 0");
    tick();
    EXPECT_EQ(console.output, "tick 0\ntick 2\ntick 5\n");
    // An error of engine-run code stops the threads just the same.
    exec("local nothing = null\nnothing.field = 2");
    ticks(2);
    EXPECT_EQ(console.output, "tick 0\ntick 2\ntick 5\n");
    EXPECT_NE(PuxSprigHostVM()->lastErrorCode, 0);
    // Starting a string compiles it, which lets ticker advance again in pass 8.
    EXPECT_GE(PuxSprigStartString("return 1", false, false, "again", 1), 0);
    tick();
    EXPECT_EQ(console.output, "tick 0\ntick 2\ntick 5\ntick 8\n");
}

TEST_F(SchedulerTest, StartStringAndStartClosureKeepAFinishedRecordForOnePass) {
    PuxSprigSetThreadObserver(&observer);
    // A string that ends in its first run returns 0, yet its record stays in the list.
    EXPECT_EQ(PuxSprigStartString("print(\"once\")", false, false, "string", 1), 0);
    EXPECT_EQ(PuxSprigThreadCount(), 1);
    // The first pass skips the new record; the next one finds its thread finished.
    tick();
    EXPECT_EQ(PuxSprigThreadCount(), 1);
    tick();
    EXPECT_EQ(PuxSprigThreadCount(), 0);
    EXPECT_EQ(observer.finished.size(), 1u);

    // Started at frame 2, this record is skipped in pass 3 and resumed in pass 4. Pass 5 adds
    // nothing.
    int32_t id = PuxSprigStartString("breakhere()\nprint(\"later \", frame)", false, false, "string", 1);
    EXPECT_GE(id, PuxSprigFirstThreadId);
    ticks(3);
    EXPECT_EQ(console.output, "once\nlater 4\n");

    Sprig::Value closure = exec("return function() { breakhere(); print(\"closure \", frame) }");
    // Started at frame 5, the closure is skipped in pass 6 and resumed in pass 7. The int below is
    // refused with 0.
    EXPECT_NE(PuxSprigStartClosure(&closure), 0);
    Sprig::Value notClosure = Sprig::Value::makeInt(3);
    EXPECT_EQ(PuxSprigStartClosure(&notClosure), 0);
    ticks(2);
    EXPECT_EQ(console.output, "once\nlater 4\nclosure 7\n");
}

TEST_F(SchedulerTest, StartGlobalFunctionNeedsAClosureAndPassesArguments) {
    exec("function show(a, b = \"default\", c = \"none\") { print(a, \" \", b, \" \", c) }");
    Sprig::Value one = Sprig::Value::makeInt(1);
    Sprig::Value three = Sprig::Value::makeInt(3);
    // A null argument pointer is left out and the later arguments move up. 1 and 3 fill a and b,
    // and only c keeps its default.
    EXPECT_EQ(PuxSprigStartGlobalFunction(key("show"), &one, nullptr, &three), 0);
    EXPECT_EQ(console.output, "1 3 none\n");
    exec("notAFunction <- 4");
    // The call returns -1 both for a global that is not a closure and for a name that does not
    // exist.
    EXPECT_EQ(PuxSprigStartGlobalFunction(key("notAFunction")), -1);
    EXPECT_EQ(PuxSprigStartGlobalFunction(key("absent")), -1);
}

TEST_F(SchedulerTest, IdsWrapToTheFirstIdAfterTheLargest) {
    // With the next id at INT_MAX, the thread after it gets PuxSprigFirstThreadId instead of a
    // value past INT_MAX.
    PuxSprigSetNextThreadId(INT_MAX);
    exec("function idle() { while (true) { breakhere() } }");
    EXPECT_EQ(exec("return startthread(idle)").intValue(), INT_MAX);
    EXPECT_EQ(exec("return startthread(idle)").intValue(), PuxSprigFirstThreadId);
}

TEST_F(SchedulerTest, BreakNativesOutsideScheduledThreadsAreErrors) {
    const char* const natives[] = {"breakhere", "breaktime", "breakwhilerunning"};
    for (const char* native : natives) {
        app.errors.clear();
        // breakhere is called with no argument and the other two with 1. exec runs each from
        // engine code, outside any scheduled thread.
        std::string call = std::string(native) + (std::string(native) == "breakhere" ? "()" : "(1)");
        exec(call);
        ASSERT_FALSE(app.errors.empty()) << native;
        EXPECT_NE(app.errors.back().find("Calling " + std::string(native) +
                                         "() in function not started with startthread()."),
                  std::string::npos);
    }
}

TEST_F(SchedulerTest, WakeHookKeepsGameWaitsWaiting) {
    // These are statics because a lambda can read them without capturing, which keeps the hook
    // captureless. The hook returns 1, holding the record, only while its wait kind is 100 and the
    // frame is below 4.
    static int32_t holdUntilFrame = 0;
    static int32_t* currentFrame = nullptr;
    currentFrame = &frame;
    holdUntilFrame = 4;
    PuxSprigSetWakeHook([](PuxSprigThreadInfo* record) -> int32_t {
        return record->breakKind == 100 && *currentFrame < holdUntilFrame ? 1 : 0;
    });
    exec(R"(
        function waiter() {
            breakhere()
            print("waiting ", frame)
            breakhere()
            print("woke ", frame)
        }
    )");
    startGlobal("waiter");
    // Two passes bring waiter to its second breakhere, in pass 2.
    ticks(2);
    // A game wait kind set on the record as a game native would.
    PuxSprigThreadInfo* record = nullptr;
    PuxSprigForEachThreadInfo(
        [](PuxSprigThreadInfo* r, void* out) { *static_cast<PuxSprigThreadInfo**>(out) = r; }, &record);
    ASSERT_NE(record, nullptr);
    record->breakKind = 100;
    record->breakCount = 0;
    // The hook holds the record in pass 3, since 3 is below 4. In pass 4 it returns 0 and waiter
    // prints "woke 4".
    ticks(4);
    // The hook is cleared so that later tests run without it.
    PuxSprigSetWakeHook(nullptr);
    EXPECT_EQ(console.output, "waiting 2\nwoke 4\n");
}

TEST_F(SchedulerTest, EventWaitTimesOutWithAWarning) {
    exec("function waiter() { breakhere(); breakhere(); print(\"after \", frame) }");
    startGlobal("waiter");
    ticks(2);
    PuxSprigThreadInfo* record = nullptr;
    PuxSprigForEachThreadInfo(
        [](PuxSprigThreadInfo* r, void* out) { *static_cast<PuxSprigThreadInfo**>(out) = r; }, &record);
    ASSERT_NE(record, nullptr);
    record->breakKind = PuxSprigBreakUntilEvent;
    record->breakCount = 0;
    record->breakTime = 0.3f;
    // With an event wait of 0.3 and 0.2 per pass, pass 3 leaves 0.1 and pass 4 goes below zero.
    // The wait times out with one warning, and waiter resumes in pass 4.
    ticks(3, 0.2f);
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "breakuntilevent(\"null\") timed out.");
    EXPECT_EQ(console.output, "after 4\n");
}

TEST_F(SchedulerTest, ThreadsHeldByTheSchedulerSurviveACollection) {
    exec(R"(
        function keeper() {
            local kept = { word = "still here" }
            breakhere()
            print(kept.word)
        }
    )");
    startGlobal("keeper");
    // The collection runs while keeper is suspended at its breakhere, holding kept only in its
    // locals. Pass 2 resumes it, and the table is still readable.
    PuxSprigCollectGarbage();
    ticks(2);
    EXPECT_EQ(console.output, "still here\n");
}

} // namespace
