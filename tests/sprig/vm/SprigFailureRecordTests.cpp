// What a script shows when it fails or stops, recorded exactly: the error text with its source and
// line, the call stack printed with it (as the script host prints it beside an error), the run's
// status, and every breakpoint stop with the hook's source, line and function and the call stack
// there. Each case is a small script run from its compiled unit; the expected records were taken
// from the interpreter as it stands and guard changes to its dispatch and call path.
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"
#include "tests/support/RecordingApp.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Sprig;

// Everything a case shows, in the order it happened.
std::string& failureRecordLog() {
    // This is a function-local static because the print and error callbacks and the breakpoint and
    // trace hooks are lambdas without captures and cannot reach the fixture. It lasts for the
    // whole program, so SetUp and each error case clear it.
    static std::string text;
    return text;
}

// Whether a breakpoint stops its thread (true) or is declined and run past (false).
bool& failureRecordStops() {
    // Read by the breakpoint hook at every stop; each breakpoint test sets it before running, and
    // SetUp resets it to false.
    static bool stops = false;
    return stops;
}

// The call stack as dumpCallStack prints it, with runs of identical lines (deep recursion)
// folded into one line and a count.
std::string failureRecordCallStack(Thread* thread) {
    // Borrows the VM's print callback to catch what dumpCallStack prints, then puts the script's
    // callback back so later prints go to the log again. `dumped` is static because the catching
    // lambda has no captures.
    SprigVM* machine = thread->vm;
    static std::string dumped;
    dumped.clear();
    PrintCallback scriptPrint = machine->printCallback;
    machine->setPrintCallback([](const char* text) { dumped += text != nullptr ? text : ""; });
    thread->dumpCallStack();
    machine->setPrintCallback(scriptPrint);

    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on '\n'. A final newline ends the loop without adding an empty line, an empty line
    // between two newlines is kept, and text with no final newline still becomes a line.
    while (start < dumped.size()) {
        size_t end = dumped.find('\n', start);
        if (end == std::string::npos) end = dumped.size();
        lines.push_back(dumped.substr(start, end - start));
        start = end + 1;
    }
    std::string folded;
    // Counts each run of equal lines: 99 frames of `down @ case.sprig(2)` become one line ending
    // in ` x99`, and a line that appears once gets no count.
    for (size_t i = 0; i < lines.size();) {
        size_t same = i + 1;
        while (same < lines.size() && lines[same] == lines[i])
            same++;
        folded += lines[i];
        if (same - i > 1) folded += " x" + std::to_string(same - i);
        folded += "\n";
        i = same;
    }
    return folded;
}

} // namespace

// Also serves as the compile error sink: runCase passes this fixture to the Compiler, which
// reports compile errors through reportCompileError.
class FailureRecordTest : public ::testing::Test, public Sprig::CompileErrorSink {
protected:
    // breakpointHook, traceHook and traceFlags are assigned directly, so their old values are
    // saved here and TearDown restores them for the tests that follow. The log and the stop flag
    // are statics and would otherwise carry over from the previous test.
    void SetUp() override {
        PuxAutoreleasePoolSetUpThread();
        failureRecordLog().clear();
        failureRecordStops() = false;
        savedBreakpointHook = breakpointHook;
        savedTraceHook = traceHook;
        savedTraceFlags = traceFlags;
        vm = PuxNewKept<SprigVM>();
        vm->createRootTable();
        // The scripts call print, clone, strjoin, arrayapply, error and dumpstack, and the records
        // show these running as natives of the VM.
        vm->registerStandardNatives();
        vm->setPrintCallback([](const char* text) { failureRecordLog() += text != nullptr ? text : ""; });
        // As the script host reports an error: "source(line) message", then the call stack.
        vm->setErrorCallback([](Thread* thread, const char* message, const char* source, int32_t line) {
            std::string& log = failureRecordLog();
            log += "error: ";
            if (source != nullptr && source[0] != 0)
                log += std::string(source) + "(" + std::to_string(line) + ") ";
            log += message != nullptr ? message : "";
            log += "\n";
            if (thread != nullptr) log += failureRecordCallStack(thread);
        });
        // Logs `break: source(line) function`, with `(none)` for a null source or function, then
        // the stack at the stop; the returned flag decides whether the thread stops.
        breakpointHook = [](Thread* thread, const char* source, int32_t line, const char* function) {
            std::string& log = failureRecordLog();
            log += "break: " + std::string(source != nullptr ? source : "(none)") + "(" +
                   std::to_string(line) + ") " + (function != nullptr ? function : "(none)") + "\n";
            log += failureRecordCallStack(thread);
            return failureRecordStops();
        };
    }

    // Restores the global hooks before releasing the VM, then drains the autorelease pools that
    // SetUp prepared for this thread.
    void TearDown() override {
        breakpointHook = savedBreakpointHook;
        traceHook = savedTraceHook;
        traceFlags = savedTraceFlags;
        PuxRelease(vm);
        PuxAutoreleasePoolDrainAll();
    }

    // Keeps each message as `line N: text`; runCase shows the last one when the compile fails.
    bool reportCompileError(const char* message, const char*, int32_t line) override {
        compileErrors.push_back("line " + std::to_string(line) + ": " + message);
        return true;
    }

    // Compiles the source as "case.sprig", runs its root function on a thread of its own and
    // resumes it after every yield and breakpoint stop; the run's end is logged as "status: N".
    // Returns the whole log.
    std::string runCase(const std::string& source) {
        // Uses parserStages, so the source is parsed like a real script, unlike the factory-built
        // bodies of the expression tests.
        auto* compiler = PuxNew<Compiler>(this, nullptr, nullptr);
        compiler->setStages(parserStages());
        PuxData* unit = compiler->compile(source.c_str(), "case.sprig", 1);
        EXPECT_NE(unit, nullptr) << (compileErrors.empty() ? std::string() : compileErrors.back());
        if (unit == nullptr) return {};
        FunctionProto* root = vm->loadUnit(unit);
        EXPECT_NE(root, nullptr);
        if (root == nullptr) return {};
        // The VM is made current before the thread is created and run.
        SprigVM::setCurrent(vm);
        auto* thread = PuxNewKept<Thread>(vm);
        // ThreadFramePushed means the call only set up the frame, and run then executes it.
        int32_t status = thread->callClosure(vm->root, new FunctionClosure(root, nullptr, vm->root), 0, 0);
        if (status == ThreadFramePushed) status = thread->run(0);
        // Yields and breakpoint stops are resumed at most 100 times, so a script that keeps
        // stopping cannot hang the test, and only breakpoint stops add `resume`. Any other status
        // ends the run; as the records show, that is 201 at a normal end and a negative code on an
        // error.
        for (int32_t resumes = 0; (status == ThreadYielded || status == ThreadBreakpoint) && resumes < 100;
             resumes++) {
            if (status == ThreadBreakpoint) failureRecordLog() += "resume\n";
            status = thread->run(0);
        }
        failureRecordLog() += "status: " + std::to_string(status) + "\n";
        // Released after the status is logged, because the log and not the thread is what each
        // case checks.
        PuxRelease(thread);
        return failureRecordLog();
    }

    RecordingApp app;
    SprigVM* vm = nullptr;
    BreakpointHook savedBreakpointHook = nullptr;
    TraceHook savedTraceHook = nullptr;
    int32_t savedTraceFlags = 0;
    std::vector<std::string> compileErrors;
};

namespace {

// One script with its expected log; name labels failures through SCOPED_TRACE and through the
// mismatch message.
struct FailureRecordCase {
    const char* name;
    const char* source;
    const char* expected;
};

// The expected record, written so that a failing case can be pasted back after a deliberate change.
void expectFailureRecord(const FailureRecordCase& c, const std::string& actual) {
    // On a mismatch the actual log is printed inside R"( and )", so it can be copied straight over
    // `expected`.
    EXPECT_EQ(actual, c.expected) << "case " << c.name << ", actual record:\nR\"(" << actual << ")\"";
}

} // namespace

// Scripts that fail, one way each: the instruction kinds that can fail, calls at several depths,
// closures, loops, methods, natives and script code that an operator runs.
const FailureRecordCase failureRecordErrors[] = {
    {"arithmetic on a table", R"(local t = {}
print("before")
local x = t - 1
print("after")
)",
     R"(before
error: case.sprig(3) - between 'table' and 'int' (3)
Callstack:
  $root$ @ case.sprig(3)
status: -1006
)"},
    {"comparison of a table and a number", R"(local t = {}
if (t < 1) print("less")
)",
     R"(error: case.sprig(2) < between 'table' and 'int' (3)
Callstack:
  $root$ @ case.sprig(2)
status: -1006
)"},
    {"integer division by zero", R"(local zero = 0
print(5 / zero)
)",
     R"(error: case.sprig(2) Divide by zero
Callstack:
  $root$ @ case.sprig(2)
status: -1006
)"},
    {"integer remainder by zero", R"(local zero = 0
print(5 % zero)
)",
     R"(error: case.sprig(2) Mod by zero
Callstack:
  $root$ @ case.sprig(2)
status: -1006
)"},
    {"unary minus on a table", R"(local t = {}
print(-t)
)",
     R"(error: case.sprig(2) - table
Callstack:
  $root$ @ case.sprig(2)
status: -1006
)"},
    {"increment of null", R"(local x = null
x++
)",
     R"(status: 201
)"},
    {"compound assignment to a missing slot", R"(local t = { a = 1 }
t.b += 1
)",
     R"(error: case.sprig(2) Can't find index b
Callstack:
  $root$ @ case.sprig(2)
status: -1
)"},
    {"membership in a number", R"(print(1 in 5)
)",
     R"(error: case.sprig(1) Using 'in' on non-table or array.
Callstack:
  $root$ @ case.sprig(1)
status: -1006
)"},
    {"missing global", R"(print("start")
print(nosuch + 1)
)",
     R"(start
error: case.sprig(2) Can't find var nosuch
Callstack:
  $root$ @ case.sprig(2)
status: -1
)"},
    {"missing table slot", R"(local t = { a = 1 }
print(t.b)
)",
     R"(error: case.sprig(2) Can't find index b.
Callstack:
  $root$ @ case.sprig(2)
status: -1
)"},
    {"array index out of range", R"(local a = [1, 2]
print(a[5])
)",
     R"(error: case.sprig(2) Index 5 out of range.
Callstack:
  $root$ @ case.sprig(2)
status: -1
)"},
    {"indexing a number", R"(local n = 3
print(n.x)
)",
     R"(error: case.sprig(2) Indexing non-indexable 'int'
Callstack:
  $root$ @ case.sprig(2)
status: -1007
)"},
    {"storing into null", R"(local t = null
t.x = 1
)",
     R"(error: case.sprig(2) Indexing non-indexable object.
Callstack:
  $root$ @ case.sprig(2)
status: -1007
)"},
    {"array index with a string", R"(local a = [1, 2]
a["k"] = 3
)",
     R"(error: case.sprig(2) Indexing array with non-numeric value.
Callstack:
  $root$ @ case.sprig(2)
status: -1007
)"},
    {"calling a number", R"(local f = 5
f()
)",
     R"(error: case.sprig(2) Calling function on non-function 'int'
Callstack:
  $root$ @ case.sprig(2)
status: -1
)"},
    {"calling a missing method", R"(local t = {}
t.go()
)",
     R"(error: case.sprig(2) Can't find index go.
Callstack:
  $root$ @ case.sprig(2)
status: -1
)"},
    {"too few arguments", R"(function two(a, b) {
    return a + b
}
print(two(1))
)",
     R"(error: case.sprig(4) Passed 1 values to two, expected 2
Callstack:
  $root$ @ case.sprig(4)
status: -1004
)"},
    {"too many arguments", R"(function two(a, b) {
    return a + b
}
print(two(1, 2, 3))
)",
     R"(error: case.sprig(4) Passed 3 values to two, expected 2
Callstack:
  $root$ @ case.sprig(4)
status: -1004
)"},
    {"native with a wrong argument count", R"(function copy() {
    return clone()
}
copy()
)",
     R"(error: case.sprig(2) clone passed 0 values, expected 1
Callstack:
  copy @ case.sprig(2)
  $root$ @ case.sprig(4)
status: -1
)"},
    {"native with a wrong argument type", R"(function joined(list) {
    return strjoin(list, ",")
}
print(joined(["a", "b"]))
print(joined(5))
)",
     R"(a,b
error: case.sprig(2) Joining non-array.
Callstack:
  joined @ case.sprig(2)
  $root$ @ case.sprig(5)
status: -1
)"},
    {"error raised by the script", R"(function check(v) {
    if (v > 2) error("too big: " + v)
    return v
}
for (local i = 0; i < 5; i++) {
    print("checked ", check(i))
}
)",
     R"(checked 0
checked 1
checked 2
error: case.sprig(2) too big: 3
Callstack:
  check @ case.sprig(2)
  $root$ @ case.sprig(6)
status: -1
)"},
    {"error three calls deep", R"(function outer(x) {
    return middle(x) + 1
}
function middle(x) {
    local y = x * 2
    return inner(y)
}
function inner(y) {
    return y.field
}
print(outer(1))
)",
     R"(error: case.sprig(9) Indexing non-indexable 'int'
Callstack:
  inner @ case.sprig(9)
  middle @ case.sprig(6)
  outer @ case.sprig(2)
  $root$ @ case.sprig(11)
status: -1007
)"},
    {"error inside a closure", R"(function makeReader(table) {
    return function(key) {
        return table[key] * 2
    }
}
function use(reader) {
    print("first ", reader("a"))
    return reader("b")
}
use(makeReader({ a = 1, b = "text" }))
)",
     R"(first 2
error: case.sprig(3) * between 'string' and 'int' (3)
Callstack:
  lamda @ case.sprig(3)
  use @ case.sprig(8)
  $root$ @ case.sprig(10)
status: -1006
)"},
    {"error inside a nested closure", R"(function levels(a) {
    return function() {
        local b = a + 1
        return @() { return b + a.missing }
    }
}
print(levels(1)()())
)",
     R"(error: case.sprig(4) Indexing non-indexable 'int'
Callstack:
  lamda @ case.sprig(4)
  $root$ @ case.sprig(7)
status: -1007
)"},
    {"error in a loop after several iterations", R"(local total = 0
for (local i = 0; i < 10; i++) {
    total += 10 / (5 - i)
    print("total ", total)
}
)",
     R"(total 2
total 4
total 7
total 12
total 22
error: case.sprig(3) Divide by zero
Callstack:
  $root$ @ case.sprig(3)
status: -1006
)"},
    {"error in a foreach on a bad element", R"(foreach (local v in [1, 2, {}, 4]) {
    print("double ", v * 2)
}
)",
     R"(double 2
double 4
error: case.sprig(2) * between 'table' and 'int' (3)
Callstack:
  $root$ @ case.sprig(2)
status: -1006
)"},
    {"error in a while loop in a function", R"(function countDown(n) {
    local steps = [3, 2, 1]
    while (n >= 0) {
        print("step ", steps[n])
        n--
    }
}
countDown(2)
countDown(3)
)",
     R"(step 1
step 2
step 3
error: case.sprig(4) Index 3 out of range.
Callstack:
  countDown @ case.sprig(4)
  $root$ @ case.sprig(9)
status: -1
)"},
    {"error in a method", R"(local point = {
    x = 1
    function sum() {
        return this.x + this.y
    }
    function twice() {
        return this.sum() * 2
    }
}
print(point.twice())
)",
     R"(error: case.sprig(4) Can't find index y.
Callstack:
  sum @ case.sprig(4)
  twice @ case.sprig(7)
  $root$ @ case.sprig(10)
status: -1
)"},
    {"error in a _tostring run by concatenation", R"(local t = {
    function _tostring() {
        return "value " + this.nope
    }
}
function show(v) {
    return "shown " + v
}
print(show(t))
)",
     R"(error: case.sprig(3) Can't find index nope.
Callstack:
  _tostring @ case.sprig(3)
  show @ case.sprig(7)
  $root$ @ case.sprig(9)
status: -1
)"},
    {"error in a _tostring run by print", R"(local t = {
    function _tostring() {
        return this.nope
    }
}
print(t)
)",
     R"(error: case.sprig(3) Can't find index nope.
Callstack:
  _tostring @ case.sprig(3)
  $root$ @ case.sprig(6)

status: -1
)"},
    {"error in a function a native calls back", R"(function doubled(list) {
    return arrayapply(list, @(v) {
        return v * 2
    })
}
print(doubled([1, 2])[1])
doubled([1, "x", 3])
)",
     R"(4
error: case.sprig(3) * between 'string' and 'int' (3)
Callstack:
  lamda @ case.sprig(3)
  doubled @ case.sprig(4)
  $root$ @ case.sprig(7)
status: -1
)"},
    {"recursion past the frame limit", R"(function down(n) {
    return down(n + 1)
}
down(0)
)",
     R"(error: case.sprig(2) Stack overflow: more than 100 calls.
Callstack:
  down @ case.sprig(2) x99
  $root$ @ case.sprig(4)
status: -1
)"},
    {"error after a dumped stack", R"(function inner() {
    dumpstack()
    return null.x
}
inner()
)",
     R"(Callstack:
  inner @ case.sprig(2)
  $root$ @ case.sprig(5)
error: case.sprig(3) Indexing non-indexable 'null'
Callstack:
  inner @ case.sprig(3)
  $root$ @ case.sprig(5)
status: -1007
)"},
};

// The same VM runs every case, so the log and the VM's last error are cleared before each one.
TEST_F(FailureRecordTest, ErrorsShowTheirTextLineAndCallStack) {
    for (const FailureRecordCase& c : failureRecordErrors) {
        SCOPED_TRACE(c.name);
        failureRecordLog().clear();
        vm->clearLastError();
        expectFailureRecord(c, runCase(c.source));
    }
}

// Scripts with breakpoints at the top level, in functions, in loops, in closures and in methods.
// Each runs twice: with every breakpoint declined and with every breakpoint stopping the thread,
// which is then resumed.
const char* const failureRecordBreakpointSource = R"(function add(a, b) {
    _breakpoint_
    return a + b
}
local point = {
    x = 2
    function scaled(f) {
        _breakpoint_
        return this.x * f
    }
}
function maker(n) {
    return function() {
        _breakpoint_
        return n + 1
    }
}
print("start")
_breakpoint_
for (local i = 0; i < 3; i++) {
    _breakpoint_
    print("loop ", add(i, 1))
}
print("scaled ", point.scaled(3))
print("made ", maker(4)())
print("end")
)";

// The hook returns false at each of the nine breakpoint hits, so the run never stops. The log is
// the stopping test's log without its `resume` lines, and the run ends with status 201.
TEST_F(FailureRecordTest, BreakpointsDeclinedRunPast) {
    failureRecordStops() = false;
    const FailureRecordCase c{"declined", failureRecordBreakpointSource, R"(start
break: case.sprig(19) $root$
Callstack:
  $root$ @ case.sprig(19)
break: case.sprig(21) $root$
Callstack:
  $root$ @ case.sprig(21)
break: case.sprig(2) add
Callstack:
  add @ case.sprig(2)
  $root$ @ case.sprig(22)
loop 1
break: case.sprig(21) $root$
Callstack:
  $root$ @ case.sprig(21)
break: case.sprig(2) add
Callstack:
  add @ case.sprig(2)
  $root$ @ case.sprig(22)
loop 2
break: case.sprig(21) $root$
Callstack:
  $root$ @ case.sprig(21)
break: case.sprig(2) add
Callstack:
  add @ case.sprig(2)
  $root$ @ case.sprig(22)
loop 3
break: case.sprig(8) scaled
Callstack:
  scaled @ case.sprig(8)
  $root$ @ case.sprig(24)
scaled 6
break: case.sprig(14) lamda
Callstack:
  lamda @ case.sprig(14)
  $root$ @ case.sprig(25)
made 5
end
status: 201
)"};
    expectFailureRecord(c, runCase(c.source));
}

// Each of the nine stops returns ThreadBreakpoint to runCase, which logs `resume` and runs again;
// nine is well under the limit of 100 resumes.
TEST_F(FailureRecordTest, BreakpointsStopAndResume) {
    failureRecordStops() = true;
    const FailureRecordCase c{"stopping", failureRecordBreakpointSource, R"(start
break: case.sprig(19) $root$
Callstack:
  $root$ @ case.sprig(19)
resume
break: case.sprig(21) $root$
Callstack:
  $root$ @ case.sprig(21)
resume
break: case.sprig(2) add
Callstack:
  add @ case.sprig(2)
  $root$ @ case.sprig(22)
resume
loop 1
break: case.sprig(21) $root$
Callstack:
  $root$ @ case.sprig(21)
resume
break: case.sprig(2) add
Callstack:
  add @ case.sprig(2)
  $root$ @ case.sprig(22)
resume
loop 2
break: case.sprig(21) $root$
Callstack:
  $root$ @ case.sprig(21)
resume
break: case.sprig(2) add
Callstack:
  add @ case.sprig(2)
  $root$ @ case.sprig(22)
resume
loop 3
break: case.sprig(8) scaled
Callstack:
  scaled @ case.sprig(8)
  $root$ @ case.sprig(24)
resume
scaled 6
break: case.sprig(14) lamda
Callstack:
  lamda @ case.sprig(14)
  $root$ @ case.sprig(25)
resume
made 5
end
status: 201
)"};
    expectFailureRecord(c, runCase(c.source));
}

// An error after a breakpoint stop is reported at its own line with the stack of that moment.
TEST_F(FailureRecordTest, ErrorAfterAResumedBreakpoint) {
    failureRecordStops() = true;
    const FailureRecordCase c{"error after a stop", R"(function f(t) {
    _breakpoint_
    return t.missing
}
print("go")
f({})
)",
                              R"(go
break: case.sprig(2) f
Callstack:
  f @ case.sprig(2)
  $root$ @ case.sprig(6)
resume
error: case.sprig(3) Can't find index missing.
Callstack:
  f @ case.sprig(3)
  $root$ @ case.sprig(6)
status: -1
)"};
    expectFailureRecord(c, runCase(c.source));
}

// A breakpoint in script code that a native calls back: the native cannot wait for a stop.
TEST_F(FailureRecordTest, BreakpointInsideANativesCallback) {
    failureRecordStops() = true;
    const FailureRecordCase c{"stop inside a callback", R"(function visit(v) {
    _breakpoint_
    return v
}
print("go")
arrayapply([1, 2], visit)
print("after")
)",
                              R"(go
break: case.sprig(2) visit
Callstack:
  visit @ case.sprig(2)
  $root$ @ case.sprig(6)
error: case.sprig(6) Can't suspend inside arrayapply.
Callstack:
  $root$ @ case.sprig(6)
status: -1
)"};
    expectFailureRecord(c, runCase(c.source));
}

// The trace hook sees every call of a script function, however it is called: plain calls, calls
// in loops and recursion, methods, closures, a native's callbacks and a failing call's frame.
TEST_F(FailureRecordTest, TracedCallsShowWhereEachCallStarts) {
    // Only call tracing is switched on, and TearDown restores the flags and the hook. Each call
    // logs `trace <code>: source(line) name`; as recorded, the code is 99 and the line is where
    // the function's body starts.
    traceFlags = TraceCalls;
    traceHook = [](Thread*, int32_t code, const char* source, int32_t line, const char* text) {
        failureRecordLog() += "trace " + std::to_string(code) + ": " +
                              (source != nullptr ? source : "(none)") + "(" + std::to_string(line) + ") " +
                              (text != nullptr ? text : "(none)") + "\n";
    };
    // fib(3) gives five traces: fib(3), fib(2), fib(1), fib(0) and fib(1). The two closure calls
    // that arrayapply makes are traced too, and fib({}) is traced before it fails at `n < 2`.
    const FailureRecordCase c{"traced calls", R"(function fib(n) {
    if (n < 2) return n
    return fib(n - 1) + fib(n - 2)
}
local box = {
    v = 1
    function get() {
        return this.v
    }
}
function adder(x) {
    return @(y) { return x + y }
}
print("fib ", fib(3))
for (local i = 0; i < 2; i++) {
    print("get ", box.get())
}
print("add ", adder(1)(2))
print("applied ", arrayapply([1, 2], @(v) { return v * 10 })[1])
fib({})
)",
                              R"(trace 99: case.sprig(1) $root$
trace 99: case.sprig(2) fib
trace 99: case.sprig(2) fib
trace 99: case.sprig(2) fib
trace 99: case.sprig(2) fib
trace 99: case.sprig(2) fib
fib 2
trace 99: case.sprig(8) get
get 1
trace 99: case.sprig(8) get
get 1
trace 99: case.sprig(12) adder
trace 99: case.sprig(12) lamda
add 3
trace 99: case.sprig(19) lamda
trace 99: case.sprig(19) lamda
applied 20
trace 99: case.sprig(2) fib
error: case.sprig(2) < between 'table' and 'int' (3)
Callstack:
  fib @ case.sprig(2)
  $root$ @ case.sprig(20)
status: -1006
)"};
    expectFailureRecord(c, runCase(c.source));
}
