// The host's system natives that are not about threads: their registration order, tracing,
// logging into the console, console buttons, user widgets, the input state, watches and
// compilestring.
#include "tests/sprig/vm/PuxSprigHostTest.h"

#include "sprig/vm/PuxSprigDebug.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigThread.h"

#include "engine/foundation/PuxUserPrefs.h"

namespace {

using SystemNativesTest = PuxSprigHostTest;
using SystemNativesWithoutConsoleTest = PuxSprigHostWithoutConsoleTest;

TEST_F(SystemNativesTest, RegisteredInTheirOrderBetweenCoreAndStandardNatives) {
    const char* const names[] = {"trace",           "startthread",       "startglobalthread",
                                 "stopthread",      "stoplocalthreads",  "threadid",
                                 "threadpause",     "threadpauseglobal", "threadpauselocal",
                                 "threadpauseable", "threadrunning",     "breakhere",
                                 "breaktime",       "breakwhilerunning", "printlog",
                                 "loglevel",        "addconsolebutton",  "imGui",
                                 "inputState",      "watchvar",          "compilestring"};
    Sprig::SprigVM* vm = PuxSprigHostVM();
    const int32_t first = vm->nativeIndex("trace");
    ASSERT_GT(first, 0);
    // Each name must have trace's index plus its place in the list, so any reordering or insertion
    // among these natives fails here.
    for (int32_t i = 0; i < int32_t(std::size(names)); i++)
        EXPECT_EQ(vm->nativeIndex(names[i]), first + i) << names[i];
    // The core natives come first.
    EXPECT_LT(vm->nativeIndex("print"), first);
}

TEST_F(SystemNativesTest, TraceSetsTheFlagsAndTheHook) {
    // trace(2) stores 2 as the flags and installs PuxSprigTraceHook. A call made while tracing
    // adds console log lines, and trace(0) clears both flags and hook.
    exec("trace(2)");
    EXPECT_EQ(Sprig::traceFlags, 2);
    EXPECT_EQ(Sprig::traceHook, PuxSprigTraceHook);
    exec("function callee() { return 1 }\ncallee()");
    EXPECT_NE(console.logTexts.size(), 0u);
    exec("trace(0)");
    EXPECT_EQ(Sprig::traceFlags, 0);
    EXPECT_EQ(Sprig::traceHook, nullptr);
}

TEST_F(SystemNativesTest, PrintlogFollowsTheConsoleLogLevel) {
    // At log level 4 a level-5 message is dropped. At level 5 it prints, with its arguments joined
    // with no separator: "shown " and 1 give "shown 1".
    exec("loglevel(4)\nprintlog(5, \"hidden\")");
    EXPECT_EQ(console.output, "");
    exec("loglevel(5)\nprintlog(5, \"shown \", 1)");
    EXPECT_EQ(console.output, "shown 1\n");
    // A level that is not a number leaves the level alone.
    exec("loglevel(\"x\")");
    EXPECT_EQ(console.logLevel, 5);
    // Negative levels go to the log texts with a colour instead of to the output: -1 gives colour
    // 2 and -99 gives colour 3.
    exec("printlog(-1, \"warn \", 2)");
    ASSERT_FALSE(console.logTexts.empty());
    EXPECT_EQ(console.logTexts.back(), std::make_pair(2, std::string("warn 2")));
    exec("printlog(-99, \"to the file\")");
    EXPECT_EQ(console.logTexts.back(), std::make_pair(3, std::string("to the file")));
}

TEST_F(SystemNativesWithoutConsoleTest, PrintlogWarningsGoToTheApplication) {
    // Without a console, a -1 message becomes an application warning. The other three calls report
    // no error.
    exec("printlog(-1, \"warn \", 3)\nprintlog(1, \"nothing\")\nloglevel(9)\naddconsolebutton(1, \"a\", "
         "\"b\")");
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_EQ(app.warnings[0], "warn 3");
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(SystemNativesTest, ConsoleButtons) {
    // The colour is written in decimal, so 0xFF0000 becomes 16711680. A null label and a
    // non-string command become empty texts, which leaves two spaces after 255.
    exec("addconsolebutton(0xFF0000, \"Reset\", \"reset()\")\naddconsolebutton(255, null, 5)");
    ASSERT_EQ(console.buttons.size(), 2u);
    EXPECT_EQ(console.buttons[0], "16711680 Reset reset()");
    EXPECT_EQ(console.buttons[1], "255  ");
}

TEST_F(SystemNativesTest, UserWidgets) {
    exec(R"(
        imGui("float", "::_player_speed", @() { return 1.5 }, @(v) { ::speed <- v })
        imGui("dial", "Unknown kind")
        imGui("label", "Plain")
        imGui("button")
    )");
    // Four calls make three widgets. The unknown kind is kept with kind None, and "button" with no
    // label adds nothing.
    ASSERT_EQ(PuxSprigUserWidgetCount(), 3);
    const PuxSprigUserWidget* speed = PuxSprigUserWidgetAt(0);
    EXPECT_EQ(speed->kind, PuxSprigWidgetFloat);
    // The label kept is "speed", taken from the "::_player_speed" text.
    EXPECT_STREQ(speed->label, "speed");
    ASSERT_NE(speed->getter, nullptr);
    ASSERT_NE(speed->setter, nullptr);
    // Each retained closure holds one external reference, which keeps it alive through the
    // collection below.
    EXPECT_EQ(speed->getter->externalRefs, 1);
    // The retained closures survive a collection and can be called.
    PuxSprigCollectGarbage();
    EXPECT_FLOAT_EQ(PuxSprigCallClosure(nullptr, speed->getter).floatValue(), 1.5f);
    EXPECT_EQ(PuxSprigUserWidgetAt(1)->kind, PuxSprigWidgetNone);
    EXPECT_STREQ(PuxSprigUserWidgetAt(2)->label, "Plain");
    exec("imGui(\"clear\")");
    EXPECT_EQ(PuxSprigUserWidgetCount(), 0);
}

TEST_F(SystemNativesTest, InputStateReadsAndSetsTheApplicationsWord) {
    exec("inputState(6)");
    // inputState(6) writes the application's word, and the form with no argument reads it back.
    EXPECT_EQ(app.inputState(), 6);
    app.setInputState(9);
    EXPECT_EQ(exec("return inputState()").intValue(), 9);
}

TEST_F(SystemNativesTest, WatchvarFillsSlotsAndReleasesWhatItReplaces) {
    exec("first <- { name = \"first\" }\nsecond <- { name = \"second\" }");
    Sprig::Value first = exec("return first");
    Sprig::Value second = exec("return second");
    // watchvar(value, slot) stores the value in that slot and takes one external reference on it.
    // Replacing the value releases the old one's reference.
    exec("watchvar(first, 4)");
    EXPECT_EQ(PuxSprigWatchSlots[4].used, 1);
    EXPECT_EQ(PuxSprigWatchSlots[4].value.table(), first.table());
    EXPECT_EQ(first.table()->externalRefs, 1);
    exec("watchvar(second, 4)");
    EXPECT_EQ(first.table()->externalRefs, 0);
    EXPECT_EQ(second.table()->externalRefs, 1);
    // Storing the value a slot already holds keeps exactly one reference.
    exec("watchvar(second, 4)");
    EXPECT_EQ(second.table()->externalRefs, 1);
    exec("watchvar(first, 7)");
    EXPECT_EQ(first.table()->externalRefs, 0);
    // One argument: the slot named "???", else the first free one.
    exec("watchvar(42)");
    PuxSprigWatchSlot* slot = nullptr;
    for (PuxSprigWatchSlot& candidate : PuxSprigWatchSlots) {
        if (candidate.used != 0 && candidate.value.type == Sprig::TypeInt) slot = &candidate;
    }
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->value.intValue(), 42);
    EXPECT_EQ(slot->isExpression, 0);
}

TEST_F(SystemNativesTest, CompilestringMakesAClosureOrReportsTheError) {
    Sprig::Value closure = exec("return compilestring(\"return 1\")");
    ASSERT_EQ(closure.type, Sprig::TypeClosure);
    EXPECT_EQ(PuxSprigCallClosure(nullptr, closure.closure()).intValue(), 1);
    // Not cached: the same text compiles again, while the calling text comes from the cache.
    const int32_t before = PuxSprigCompileCount();
    exec("return compilestring(\"return 1\")");
    EXPECT_EQ(PuxSprigCompileCount(), before + 1);
    Sprig::Value failed = exec("return compilestring(\"return (\")");
    EXPECT_EQ(failed.type, Sprig::TypeNull);
    ASSERT_FALSE(app.errors.empty());
    // rfind from position 0 checks that the error text begins with "exec(1) ".
    EXPECT_EQ(app.errors.back().rfind("exec(1) ", 0), 0u) << app.errors.back();
}

} // namespace

namespace {

TEST_F(SystemNativesTest, AFunctionThatStartsItselfFailsInsteadOfExhaustingTheStack) {
    // startthread runs the new thread's first part at once, so each call of again nests inside the
    // previous one. The host stops at 64 levels, logs the message and sets an error code.
    exec("function again() { startthread(again) }\nstartthread(again)");
    bool reported = false;
    for (const auto& [color, text] : console.logTexts)
        reported = reported || text.find("startthread nested more than 64 deep.") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_NE(PuxSprigHostVM()->lastErrorCode, 0);
}

TEST_F(SystemNativesTest, TheConsoleLogLevelComesFromANumberPreference) {
    // PuxSprigStartVM reads this number preference into the console's log level. EXPECT_EQ does
    // not return early, so the key is always removed afterwards and later tests do not see it.
    PuxPublicPreferences()->setInt("debugLogLevel", 4);
    PuxSprigStartVM(nullptr);
    EXPECT_EQ(console.logLevel, 4);
    PuxPublicPreferences()->removeKey("debugLogLevel");
}

} // namespace
