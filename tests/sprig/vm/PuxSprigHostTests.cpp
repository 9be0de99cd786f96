// The script host: source strings through the compile cache, calls from engine code, the routing
// of script and compile errors with and without the debug console, the host error, the log
// listener, loading files, and what stopping reports.
#include "tests/sprig/vm/PuxSprigHostTest.h"
#include "tests/support/TemporaryFolder.h"

#include "sprig/vm/PuxSprigHostCompile.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigRefCounted.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"

#include <cstdio>
#include <cstring>

namespace {

using HostTest = PuxSprigHostTest;
using HostWithoutConsoleTest = PuxSprigHostWithoutConsoleTest;

// Matches a substring in any line, since error texts carry a prefix such as "unit(5) ".
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// The compile cache is keyed on the text, unit name and first line. Two identical runs compile
// once; changing the name and then the line adds two compiles, giving 3.
TEST_F(HostTest, TheSameSourceCompilesOnce) {
    EXPECT_EQ(exec("return 40 + 2").intValue(), 42);
    EXPECT_EQ(exec("return 40 + 2").intValue(), 42);
    EXPECT_EQ(PuxSprigCompileCount(), 1);
    // Another unit name or first line is another compile: messages and line records differ.
    PuxSprigExecString(nullptr, "return 40 + 2", false, false, "other", 1);
    PuxSprigExecString(nullptr, "return 40 + 2", false, false, "test", 7);
    EXPECT_EQ(PuxSprigCompileCount(), 3);
}

TEST_F(HostTest, TextsThatDifferOnlyLateCompileApart) {
    std::string padding = "padding <- 0\n";
    // Each padding line is 13 bytes, so the loop stops at 308 lines, or 4004 bytes (307 lines give
    // only 3991).
    std::string first;
    while (first.size() < 4000)
        first += padding;
    std::string second = first;
    first += "return 1\n";
    second += "return 2\n";
    // The hash samples the start of a long text, so both land on one key.
    ASSERT_EQ(Sprig::sourceHash(first.c_str(), int32_t(first.size())),
              Sprig::sourceHash(second.c_str(), int32_t(second.size())));
    // The hashes are equal, so the cache must also compare the texts. The third run reuses the
    // first compile, leaving the count at 2.
    EXPECT_EQ(exec(first).intValue(), 1);
    EXPECT_EQ(exec(second).intValue(), 2);
    EXPECT_EQ(exec(first).intValue(), 1);
    EXPECT_EQ(PuxSprigCompileCount(), 2);
}

// A chunk with no return gives null, and a result is written through out as well as returned. A
// compile error makes both TypeInvalid.
TEST_F(HostTest, ExecStringResults) {
    EXPECT_EQ(exec("local a = 1").type, Sprig::TypeNull);
    Sprig::Value out = Sprig::Value::makeInt(9);
    PuxSprigExecString(&out, "return \"text\"", false, false, "test", 1);
    EXPECT_STREQ(Sprig::valueText(out), "text");
    // A compile error gives the failure value and is logged with the unit name and line.
    Sprig::Value failed = PuxSprigExecString(&out, "return (", false, false, "unit", 5);
    EXPECT_EQ(failed.type, Sprig::TypeInvalid);
    EXPECT_EQ(out.type, Sprig::TypeInvalid);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0].rfind("unit(5) ", 0), 0u) << app.errors[0];
    // Quiet: no message at all.
    EXPECT_EQ(PuxSprigExecString(nullptr, "return (", true, false, "unit", 5).type, Sprig::TypeInvalid);
    EXPECT_EQ(app.errors.size(), 1u);
    // Preprocessed: macros expand and comments go.
    EXPECT_EQ(PuxSprigExecString(nullptr, "#define SEVEN 7\nreturn SEVEN // seven", false, true, "pp", 1)
                  .intValue(),
              7);
}

// Null pointers are skipped, so later arguments shift left. three(1, null, 3) binds a=1, b=3 and
// keeps c=9, giving 139. A lone fifth argument 5 binds a with defaults 8 and 9, giving 589.
TEST_F(HostTest, CallsPassUpToFiveArgumentsSkippingNullPointers) {
    exec(R"(
        function five(a, b, c, d, e) { return a * 10000 + b * 1000 + c * 100 + d * 10 + e }
        function three(a, b = 8, c = 9) { return a * 100 + b * 10 + c }
    )");
    const Sprig::Value v[] = {Sprig::Value::makeInt(1), Sprig::Value::makeInt(2), Sprig::Value::makeInt(3),
                              Sprig::Value::makeInt(4), Sprig::Value::makeInt(5)};
    Sprig::Value out{};
    PuxSprigCallGlobal(&out, key("five"), &v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(out.intValue(), 12345);
    EXPECT_EQ(PuxSprigCallGlobal(nullptr, key("three"), &v[0], nullptr, &v[2]).intValue(), 139);
    EXPECT_EQ(PuxSprigCallGlobal(nullptr, key("three"), nullptr, nullptr, nullptr, nullptr, &v[4]).intValue(),
              589);
}

// A global that is not a function, an absent name, a null closure, a method on an int and a null
// table all give TypeInvalid. PuxSprigHasGlobalFunction is false for a non-function.
TEST_F(HostTest, CallsThatFindNoFunctionGiveTheFailureValue) {
    exec("number <- 5");
    Sprig::Value out = Sprig::Value::makeNull();
    PuxSprigCallGlobal(&out, key("number"));
    EXPECT_EQ(out.type, Sprig::TypeInvalid);
    EXPECT_EQ(PuxSprigCallGlobal(nullptr, key("absent")).type, Sprig::TypeInvalid);
    EXPECT_EQ(PuxSprigCallClosure(nullptr, nullptr).type, Sprig::TypeInvalid);
    EXPECT_EQ(PuxSprigCallMethod(nullptr, Sprig::Value::makeInt(1), key("f")).type, Sprig::TypeInvalid);
    EXPECT_EQ(PuxSprigCallTableFunction(nullptr, nullptr, key("f")).type, Sprig::TypeInvalid);
    EXPECT_FALSE(PuxSprigHasGlobalFunction(key("number")));
    EXPECT_FALSE(PuxSprigHasGlobalFunction(key("absent")));
}

// The global lookup falls through to the root table's delegate. Both method forms bind this to
// box, giving 3 + 2 = 5.
TEST_F(HostTest, TheRootDelegateAndMethodsOnTables) {
    exec(R"(
        setdelegate(roottable(), { function fromDelegate() { return "delegate" } })
        box <- {
            size = 3
            function grow(by) { return this.size + by }
        }
    )");
    EXPECT_TRUE(PuxSprigHasGlobalFunction(key("fromDelegate")));
    EXPECT_STREQ(Sprig::valueText(PuxSprigCallGlobal(nullptr, key("fromDelegate"))), "delegate");
    Sprig::Value box = exec("return box");
    Sprig::Value two = Sprig::Value::makeInt(2);
    EXPECT_EQ(PuxSprigCallMethod(nullptr, box, key("grow"), &two).intValue(), 5);
    EXPECT_EQ(PuxSprigCallTableFunction(nullptr, box.table(), key("grow"), &two).intValue(), 5);
}

// The last argument says how many pushed values are arguments, so 4 and 5 are added to give 9.
TEST_F(HostTest, CallsOnACallersThread) {
    exec("box <- { function add(a, b) { return a + b } }");
    Sprig::Value box = exec("return box");
    Sprig::Thread* thread = Sprig::newThread();
    Sprig::pushInt(thread, 4);
    Sprig::pushInt(thread, 5);
    EXPECT_EQ(PuxSprigCallMethodOnThread(nullptr, thread, box, key("add"), 2).intValue(), 9);
    // A value that is not a table still releases the thread (the leak checker would say).
    EXPECT_EQ(
        PuxSprigCallMethodOnThread(nullptr, Sprig::newThread(), Sprig::Value::makeInt(1), key("add"), 0).type,
        Sprig::TypeInvalid);
}

// A direct closure call cannot pause: breakhere and suspendthread each fail with their own
// message. A closure that does not pause returns normally (1 + 1 = 2).
TEST_F(HostTest, ClosureCallsRefuseToWait) {
    Sprig::Value waits = exec("return function() { breakhere(); return 1 }");
    ASSERT_EQ(waits.type, Sprig::TypeClosure);
    EXPECT_EQ(PuxSprigCallClosure(nullptr, waits.closure()).type, Sprig::TypeInvalid);
    EXPECT_TRUE(contains(app.errors, "Calling breakhere() in function not started with startthread()."));

    Sprig::Value yields = exec("return function() { suspendthread(); return 1 }");
    EXPECT_EQ(PuxSprigCallClosure(nullptr, yields.closure()).type, Sprig::TypeInvalid);
    EXPECT_TRUE(contains(app.errors, "Breaks not allowed in non-threads."));

    Sprig::Value adds = exec("return @(a, b) { return a + b }");
    Sprig::Value one = Sprig::Value::makeInt(1);
    EXPECT_EQ(PuxSprigCallClosure(nullptr, adds.closure(), &one, &one).intValue(), 2);
}

TEST_F(HostTest, ScriptErrorsWithTheConsoleAreLoggedWithAStackDump) {
    exec(R"(
        function inner() { local nothing = null; return nothing.field }
        function outer() { return inner() }
    )");
    EXPECT_EQ(PuxSprigCallGlobal(nullptr, key("outer")).type, Sprig::TypeInvalid);
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0].rfind("test(2) ", 0), 0u) << app.errors[0];
    EXPECT_EQ(console.errorOutput.rfind("Stack dump...\nCallstack:\n", 0), 0u) << console.errorOutput;
    EXPECT_NE(console.errorOutput.find("inner"), std::string::npos);
    EXPECT_TRUE(app.fatals.empty());
    EXPECT_NE(PuxSprigHostVM()->lastErrorCode, 0);
}

// Without a console, the same text reaches scriptErrorOccurred and the fatal hook, and
// lastErrorCode becomes -1.
TEST_F(HostWithoutConsoleTest, ScriptErrorsWithoutTheConsoleTellTheApplicationAndAreFatal) {
    exec("local nothing = null\nnothing.field = 1");
    ASSERT_EQ(app.scriptErrors.size(), 1u);
    EXPECT_EQ(app.scriptErrors[0].rfind("test(2) ", 0), 0u) << app.scriptErrors[0];
    ASSERT_EQ(app.fatals.size(), 1u);
    EXPECT_EQ(app.fatals[0], app.scriptErrors[0]);
    EXPECT_EQ(PuxSprigHostVM()->lastErrorCode, -1);
}

// Warnings log at 2, info at 3 and errors at 1. Only the error shows the console and sets
// lastErrorCode to -1.
TEST_F(HostTest, TheLogListenerFeedsTheConsoleAndStopsScripts) {
    PuxLogWarning("careful");
    PuxLogInfo("note");
    EXPECT_EQ(PuxSprigHostVM()->lastErrorCode, 0);
    PuxLogError("broken");
    EXPECT_TRUE(console.visible);
    EXPECT_EQ(PuxSprigHostVM()->lastErrorCode, -1);
    ASSERT_EQ(console.logTexts.size(), 3u);
    EXPECT_EQ(console.logTexts[0], std::make_pair(2, std::string("careful")));
    EXPECT_EQ(console.logTexts[1], std::make_pair(3, std::string("note")));
    EXPECT_EQ(console.logTexts[2], std::make_pair(1, std::string("broken")));
}

TEST_F(HostTest, PrintedTextGoesToTheConsole) {
    exec("print(\"one\")\nprint(\"two\")");
    EXPECT_EQ(console.output, "one\ntwo\n");
}

// The setter returns the code it was given. A null format leaves the code at -7, and a
// 2000-character message is cut to 999.
TEST_F(HostTest, TheHostErrorKeepsCodeAndMessage) {
    EXPECT_EQ(PuxSprigLastErrorCode(), 0);
    EXPECT_EQ(PuxSprigLastErrorMessage(), nullptr);
    EXPECT_EQ(PuxSprigSetLastError(-7, "bad %s %d", "thing", 3), -7);
    EXPECT_EQ(PuxSprigLastErrorCode(), -7);
    EXPECT_STREQ(PuxSprigLastErrorMessage(), "bad thing 3");
    EXPECT_EQ(PuxSprigSetLastError(-8, nullptr), -8);
    EXPECT_EQ(PuxSprigLastErrorCode(), -7);
    std::string longText(2000, 'x');
    PuxSprigSetLastError(-9, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(PuxSprigLastErrorMessage()), 999u);
}

// A negative value keeps its sign ahead of the first group. Values under 1000 get no comma.
TEST(PuxSprigFormatWithCommasTest, GroupsOfThreeDigits) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {{0, "0"},          {999, "999"},       {1000, "1,000"}, {1234567, "1,234,567"},
                 {-1234, "-1,234"}, {100000, "100,000"}};
    for (const auto& test : cases) {
        char buffer[32];
        PuxSprigFormatWithCommas(test.value, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, test.text);
    }
}

// A table retained outside the scripts outlives the stop. Stopping then logs one line with the
// counts and clears the host VM.
TEST_F(HostTest, StoppingWithAnEngineHeldTableLogsTheRemainingCounts) {
    Sprig::Table* held = Sprig::newTable();
    Sprig::RefCounted::retain(held);
    PuxSprigStopVM();
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0], "Sprig: 1 active, 1 external references remaining after deinit");
    EXPECT_EQ(PuxSprigHostVM(), nullptr);
}

// The idle thread and the kept table are released by the stop without any message. The host can
// then be started again.
TEST_F(HostTest, StoppingCleanlyLogsNothingAndTheHostStartsAgain) {
    exec("kept <- { list = [1, 2, 3] }\nfunction idle() { while (true) { breakhere() } }\nstartthread(idle)");
    PuxSprigStopVM();
    EXPECT_TRUE(app.errors.empty());
    EXPECT_EQ(PuxSprigThreadCount(), 0);
    PuxSprigStartVM(nullptr);
    // The fresh VM's root table has no frame until it is set again.
    setFrameGlobal();
    EXPECT_EQ(exec("return 3 * 3").intValue(), 9);
}

TEST_F(HostTest, TheRegistrationCallbackRunsAfterTheHostsNatives) {
    // The variable is static so the capture-free lambda can write it and still convert to a
    // function pointer. The value -2 shows whether the callback ran at all.
    static int32_t startthreadIndex = -2;
    PuxSprigStopVM();
    PuxSprigStartVM([] { startthreadIndex = PuxSprigHostVM()->nativeIndex("startthread"); });
    setFrameGlobal();
    EXPECT_GE(startthreadIndex, 0);
}

// Script files in a temporary folder that joins the search paths.
class HostFileTest : public PuxSprigHostTest {
protected:
    // The folder joins the search paths after the host starts. TearDown resets the paths before
    // the host stops.
    void SetUp() override {
        PuxSprigHostTest::SetUp();
        ASSERT_FALSE(folder.path.empty());
        PuxAddSearchPathCString(folder.path.c_str());
    }
    void TearDown() override {
        PuxResetSearchPaths();
        PuxSprigHostTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) { folder.write(name, text); }

    TemporaryFolder folder;
};

TEST_F(HostFileTest, LoadFileWithDefinesRunsTheDefinesFirst) {
    write("defines.sprig", "#define GREETING \"hello\"\nshared <- 5\n");
    write("main.sprig", "print(GREETING, \" \", shared)\nsuspendthread()\nprint(\"resumed \", frame)\n");
    // Resetting the counter means the count of 1 belongs to this load only.
    PuxSprigScriptsLoaded = 0;
    EXPECT_EQ(PuxSprigLoadFileWithDefines("main.sprig", false), 0);
    EXPECT_EQ(PuxSprigScriptsLoaded, 1);
    EXPECT_EQ(console.output, "hello 5\n");
    // The suspended root function became a global thread that runs from the frame after next.
    EXPECT_EQ(PuxSprigThreadCount(), 1);
    // Per the comment above, the thread resumes on the second frame, when frame is 2, so it prints
    // "resumed 2".
    ticks(2);
    EXPECT_EQ(console.output, "hello 5\nresumed 2\n");
    auto* lines =
        static_cast<PuxArray<PuxString*>*>(PuxSprigSourceLines()->objectForCStringKey("main.sprig"));
    ASSERT_NE(lines, nullptr);
    // The source lines are kept per file name, one entry for each of main.sprig's three lines.
    EXPECT_EQ(lines->count(), 3);
}

// The imported file's lines are recorded under its own name. An absent file gives nullptr.
TEST_F(HostFileTest, ImportsAreReadThroughTheIncludeLoader) {
    write("lib.sprig", "function twice(x) { return x * 2 }\n");
    write("user.sprig", "import(\"lib.sprig\")\nprint(\"twice \", twice(21))\n");
    EXPECT_EQ(PuxSprigLoadFile("user.sprig", false), 0);
    EXPECT_EQ(console.output, "twice 42\n");
    EXPECT_NE(PuxSprigSourceLines()->objectForCStringKey("lib.sprig"), nullptr);
    EXPECT_EQ(PuxSprigLoadSourceText(PuxNew<PuxString>("absent.sprig")), nullptr);
}

// A missing file, a compile error and a missing packed unit (second argument true) each return -1.
// The compile error is logged with "broken.sprig(1) ".
TEST_F(HostFileTest, LoadFailuresReturnMinusOne) {
    EXPECT_EQ(PuxSprigLoadFile("absent.sprig", false), -1);
    write("broken.sprig", "function (\n");
    // Clearing first makes the check below see only this load's messages.
    app.errors.clear();
    EXPECT_EQ(PuxSprigLoadFile("broken.sprig", false), -1);
    EXPECT_TRUE(contains(app.errors, "broken.sprig(1) "));
    EXPECT_EQ(PuxSprigLoadFile("absent.sprk", true), -1);
}

// The unit is written under a lower-case name, and loading "UNIT.SPRK" still finds it. Bytes that
// are not a unit fail with -1.
TEST_F(HostFileTest, PackedUnitsLoadByTheirNameOrItsLowerCaseForm) {
    PuxData* unit = PuxSprigCompileText("print(\"from the unit\")\n", "unit.sprig", 1, false, false);
    ASSERT_NE(unit, nullptr);
    write("unit.sprk", std::string(reinterpret_cast<const char*>(unit->bytes), unit->length));
    EXPECT_EQ(PuxSprigLoadFile("UNIT.SPRK", true), 0);
    EXPECT_EQ(console.output, "from the unit\n");
    write("damaged.sprk", "not a unit");
    EXPECT_EQ(PuxSprigLoadFile("damaged.sprk", true), -1);
}

} // namespace

namespace {

// The motor's callback prints on the first tick. After a restart, a tick prints nothing, so the
// stop released the motor. A new motor on the fresh host returns 1.
TEST_F(HostTest, StoppingReleasesRunningScriptMotors) {
    exec("motor(0, 10.0, 0, 1, function(v) { print(\"update \", v) })");
    tick();
    EXPECT_NE(console.output.find("update"), std::string::npos);
    PuxSprigStopVM();
    PuxSprigStartVM(nullptr);
    setFrameGlobal();
    console.output.clear();
    tick();
    EXPECT_EQ(console.output, "");
    EXPECT_EQ(exec("return motor(0, 1.0, 0, 1, function(v) {})").intValue(), 1);
}

} // namespace
