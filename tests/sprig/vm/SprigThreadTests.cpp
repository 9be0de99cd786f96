// Threads: default arguments and the argument-count errors, natives found by name and bound to
// their call sites unless a jump lands on the call, native argument counts and results, yielding
// and resuming, the machine's last error stopping every thread, a failed thread refusing to run
// again, the stack and frame limits, the stack operations natives use, the call-stack dump, the
// trace hook and a table's "_tostring" run on a thread.
#include "SprigVMTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigTableFields.h"

#include <string>
#include <vector>

using namespace Sprig;
using namespace Asm;

namespace {

// Fixture helpers that register natives and build small test functions; every test loads code,
// runs it on a thread through the base fixture, and reads what was reported through errors() and
// messages().
class ThreadTest : public SprigVMTest {
protected:
    // A function-local static lets the capture-free native lambdas below count calls without
    // capturing the fixture; the count outlives each test, so users reset it first.
    static int32_t& nativeCalls() {
        static int32_t count = 0;
        return count;
    }

    // "add" adds its two int arguments and counts its calls.
    void registerAdd() {
        // Reset here because tests compare exact totals, such as 2 after two runs or 300 after a
        // loop.
        nativeCalls() = 0;
        // With an exact count of 2, the machine checks the argument count before the callback
        // runs, so "two passed 1 values, expected 2" is reported without calling it.
        vm->registerNativeExact("add", 2, [](Thread* thread, int32_t) -> int32_t {
            if (thread == nullptr) return 0;
            nativeCalls()++;
            int32_t a = 0;
            int32_t b = 0;
            // The arguments sit on top of the stack in push order, so -2 is the first and -1 the
            // second; nativeCaller("add", 2) pushes 1 then 2, giving a = 1, b = 2 and the result
            // 3.
            thread->getIntAt(-2, &a);
            thread->getIntAt(-1, &b);
            // Returning 1 says the top value is the result; if the push fails on a full stack, 0
            // makes the call give null instead.
            return thread->pushInt(a + b) ? 1 : 0;
        });
    }

    // Calls the native of that name with int arguments 1, 2, ..., as an expression, and returns
    // the result.
    TestFunction nativeCaller(const char* name, int32_t arguments, bool expression = true) {
        // The stack layout is the arguments first, then the callee on top, then the call with the
        // argument count.
        TestFunction f("nativecaller");
        for (int32_t i = 1; i <= arguments; i++)
            f.code.push_back(op1(OP_PUSH_CONST, f.constInt(i)));
        f.code.push_back(op1(OP_PUSH_VAR, f.constString(name)));
        // OP_FCALL keeps one result and OP_CALL keeps none, so the return takes 1 or 0 values to
        // match.
        f.code.push_back(op1(expression ? OP_FCALL : OP_CALL, arguments));
        // For two arguments the code is PUSH_CONST, PUSH_CONST, PUSH_VAR, FCALL, RET, so the
        // by-name push is at index 2 and the call at 3, which the binding test reads back.
        f.code.push_back(ret(expression ? 1 : 0));
        return f;
    }

    // A function that stores the int 1 into a global of that name.
    static TestFunction setter(const char* global) {
        TestFunction f("setter");
        int32_t one = f.constInt(1);
        int32_t name = f.constString(global);
        // Used to tell whether a thread ever ran: the global exists only after this code reaches
        // its store.
        f.code = {op1(OP_PUSH_CONST, one), op12(OP_STORE_ROOT, name, 1), ret(0)};
        return f;
    }
};

// Missing trailing arguments take their defaults, whether the call comes from the host or from
// script code.
TEST_F(ThreadTest, DefaultArgumentsFillMissingParameters) {
    // f(a, b = 10, c = null) returns [a, b, c].
    TestFunction f("withdefaults");
    // Locals 1 to 3 are the three parameters, as the code reads them.
    f.parameters = 3;
    f.locals = 4;
    // Two defaults cover the last two parameters: b takes the constant 10 and -1 gives c no
    // constant, which the cases expect as null.
    f.defaults = {f.constInt(10), -1};
    int32_t three = f.constInt(3);
    // OP_NEW_ARRAY with the constant 3 gathers the three pushed locals into one array, so each
    // case can compare all parameters at once.
    f.code = {op1(OP_PUSH_LOCAL, 1), op1(OP_PUSH_LOCAL, 2), op1(OP_PUSH_LOCAL, 3), op1(OP_NEW_ARRAY, three),
              ret(1)};
    FunctionProto* prototype = load({&f});
    ASSERT_NE(prototype, nullptr);

    struct Case {
        std::vector<Value> arguments;
        std::vector<Value> expected;
    };
    const Value null = Value::makeNull();
    // One, two and three arguments: each argument passed replaces the matching default, so only
    // the one-argument case shows b as 10.
    const Case cases[] = {
        {{Value::makeInt(5)}, {Value::makeInt(5), Value::makeInt(10), null}},
        {{Value::makeInt(5), Value::makeInt(6)}, {Value::makeInt(5), Value::makeInt(6), null}},
        {{Value::makeInt(5), Value::makeInt(6), Value::makeInt(7)},
         {Value::makeInt(5), Value::makeInt(6), Value::makeInt(7)}},
    };
    for (const Case& c : cases) {
        // Tags failures with the argument count, since the three cases otherwise fail alike.
        SCOPED_TRACE(c.arguments.size());
        Value result;
        ASSERT_EQ(callFunction(prototype, c.arguments, &result), ThreadReturned);
        ASSERT_EQ(result.type, TypeArray);
        ASSERT_EQ(result.array()->count, 3);
        for (int32_t i = 0; i < 3; i++) {
            // The type is compared apart from valuesEqual so that a null where an int belongs
            // shows plainly in the failure.
            EXPECT_EQ(result.array()->at(i)->type, c.expected[i].type) << i;
            EXPECT_TRUE(valuesEqual(*result.array()->at(i), c.expected[i])) << i;
        }
    }

    // The same from script code: the caller passes one argument.
    TestFunction caller("defaultcaller");
    int32_t five = caller.constInt(5);
    // OP_PUSH_FUNCTION finds the function loaded above by its guid string.
    int32_t guid = caller.constString(f.guid.c_str());
    caller.code = {op1(OP_PUSH_CONST, five), op1(OP_PUSH_FUNCTION, guid), op1(OP_FCALL, 1), ret(1)};
    Value result = run(caller);
    ASSERT_EQ(result.type, TypeArray);
    // With one argument passed, element 1 (b) comes from the default 10.
    expectInt(*result.array()->at(1), 10);
    EXPECT_TRUE(errors().empty());
}

// A call fails with ErrorBadCall when it passes fewer arguments than the defaults allow or more
// than the parameters, and a call without a closure fails too.
TEST_F(ThreadTest, ArgumentCountErrors) {
    TestFunction f("counted");
    f.parameters = 3;
    f.locals = 4;
    f.defaults = {f.constInt(10), -1};
    f.code = {ret(0)};
    FunctionProto* prototype = load({&f});
    // Zero arguments is one short of the least accepted, since two of the three parameters have
    // defaults, yet the message still says "expected 3".
    EXPECT_EQ(callFunction(prototype, {}), ErrorBadCall);
    // The last error stops every later run until cleared, so without this the second call would
    // fail without a report of its own.
    vm->clearLastError();
    EXPECT_EQ(
        callFunction(prototype, {Value::makeInt(1), Value::makeInt(2), Value::makeInt(3), Value::makeInt(4)}),
        ErrorBadCall);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Passed 0 values to counted, expected 3",
                                                    "Passed 4 values to counted, expected 3"}));

    errors().clear();
    Thread* thread = newThread();
    // Both entry points report the same message but return different codes.
    EXPECT_EQ(thread->callClosure(nullptr, nullptr, 0, 0), ErrorBadCall);
    EXPECT_EQ(thread->call(nullptr, nullptr, 0, 0), ErrorGeneral);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Call with a non-closure.", "Call with a non-closure."}));
}

// The first call by name rewrites its own call site, so later runs go straight to the native.
TEST_F(ThreadTest, NativeFoundByNameIsBoundToItsCallSite) {
    registerAdd();
    TestFunction f = nativeCaller("add", 2);
    FunctionProto* prototype = load({&f});
    Value result;
    ASSERT_EQ(callFunction(prototype, {}, &result), ThreadReturned);
    expectInt(result, 3);
    int32_t index = vm->nativeIndex("add");
    // The by-name push becomes OP_NOP and the call becomes OP_FCALL_NATIVE carrying the native's
    // index and the argument count 2.
    EXPECT_EQ(prototype->code[2], uint32_t{OP_NOP});
    EXPECT_EQ(prototype->code[3], Instruction::nativeCall(OP_FCALL_NATIVE, static_cast<uint32_t>(index), 2));

    // A global of the same name defined later does not change the bound call.
    setGlobal("add", Value::makeInt(99));
    ASSERT_EQ(callFunction(prototype, {}, &result), ThreadReturned);
    expectInt(result, 3);
    // Two counted calls show that the second run reached the native despite the global.
    EXPECT_EQ(nativeCalls(), 2);

    // A call site not yet bound finds the global first.
    TestFunction other = nativeCaller("add", 2);
    // A new load has fresh code, so lookup by name meets the global 99 before the native and
    // calling an int fails.
    EXPECT_EQ(callFunction(load({&other}), {}), ErrorGeneral);
    EXPECT_EQ(messages(), std::vector<std::string>{"Calling function on non-function 'int'"});
}

TEST_F(ThreadTest, CallThatIsAJumpTargetStaysUnbound) {
    registerAdd();
    // The global holds the same native as a value, so both paths through the loop call add.
    setGlobal("adder", Value::makeNative(vm->nativeIndex("add")));
    // A loop whose call gets its callee two ways: by name on the first round, from a global
    // with a jump straight to the call on every later round. Binding the call would leave the
    // global's callee on the stack each round, far past the stack's end after 300 rounds.
    TestFunction f("twocallees");
    // Local 1 is the loop counter i.
    f.locals = 2;
    int32_t zero = f.constInt(0);
    int32_t one = f.constInt(1);
    int32_t rounds = f.constInt(300);
    int32_t adder = f.constString("adder");
    int32_t add = f.constString("add");
    f.code = {
        op12(OP_SET_LOCAL, zero, 1), // 0: i = 0
        op1(OP_PUSH_LOCAL, 1),       // 1: loop: the arguments i and 1
        op1(OP_PUSH_CONST, one),     // 2
        op1(OP_PUSH_LOCAL, 1),       // 3
        jump(OP_JUMP_FALSE, 2),      // 4: the first round pushes the callee by name
        op1(OP_PUSH_GLOBAL, adder),  // 5
        jump(OP_JUMP, 1),            // 6
        op1(OP_PUSH_VAR, add),       // 7
        op1(OP_FCALL, 2),            // 8: reached from 6 and from 7
        op1(OP_POP, 1),              // 9
        op12(OP_ADD_LOCAL, one, 1),  // 10: i += 1
        op1(OP_PUSH_LOCAL, 1),       // 11
        op1(OP_PUSH_CONST, rounds),  // 12
        math(MATH_LT),               // 13
        jump(OP_JUMP_TRUE, -14),     // 14: back to 1 while i < 300
        ret(0),                      // 15
    };
    FunctionProto* prototype = load({&f});
    ASSERT_NE(prototype, nullptr);
    Thread* thread = newThread();
    Value result;
    ASSERT_EQ(callFunction(prototype, {}, &result, thread), ThreadReturned);
    EXPECT_EQ(nativeCalls(), 300);
    // An empty stack after 300 rounds shows that no callee was left behind on any round.
    EXPECT_EQ(thread->depth(), 0);
    EXPECT_EQ(prototype->code[7], (op1(OP_PUSH_VAR, add))) << "the call stays a call by value";
    EXPECT_EQ(prototype->code[8], (op1(OP_FCALL, 2)));
    EXPECT_TRUE(errors().empty());
}

// Natives report their results and their argument-count errors in the same way whether called as
// an expression or as a statement.
TEST_F(ThreadTest, NativeResultsAndArgumentCounts) {
    // registerNative takes a least and a most argument count, as the "expected 1 to 2" message for
    // pair shows.
    vm->registerNative("nothing", 0, 0, [](Thread*, int32_t) -> int32_t { return 0; });
    vm->registerNative("depth", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        return thread != nullptr && thread->pushInt(thread->depth()) ? 1 : 0;
    });
    vm->registerNative("pair", 1, 2, [](Thread*, int32_t) -> int32_t { return 0; });
    vm->registerNativeExact("two", 2, [](Thread*, int32_t) -> int32_t { return 0; });
    // threadError's return becomes the native's return, and its message is what errors() receives.
    vm->registerNativeExact("fails", 0, [](Thread* thread, int32_t) -> int32_t {
        return thread != nullptr ? threadError(thread, ErrorArgumentType, "fails failed") : 0;
    });

    // As an expression a native without a result gives null; as a statement it leaves nothing.
    TestFunction expression = nativeCaller("nothing", 0);
    Value result;
    ASSERT_EQ(callFunction(load({&expression}), {}, &result), ThreadReturned);
    EXPECT_TRUE(result.isNull());
    TestFunction statement("statement");
    int32_t nothing = statement.constString("nothing");
    int32_t depth = statement.constString("depth");
    // The statement call to nothing runs first; depth then reports 0, showing that the statement
    // left no value on the stack.
    statement.code = {op1(OP_PUSH_VAR, nothing), op1(OP_CALL, 0), op1(OP_PUSH_VAR, depth), op1(OP_FCALL, 0),
                      ret(1)};
    ASSERT_EQ(callFunction(load({&statement}), {}, &result), ThreadReturned);
    expectInt(result, 0);

    TestFunction tooMany = nativeCaller("pair", 3);
    TestFunction tooFew = nativeCaller("two", 1);
    TestFunction failing = nativeCaller("fails", 0);
    // Three ways to fail: too many arguments for a range, too few for an exact count, and a native
    // that raises an error itself.
    for (TestFunction* f : {&tooMany, &tooFew, &failing}) {
        EXPECT_EQ(callFunction(load({f}), {}), ErrorGeneral)
            << "a failed native call fails its frame with -1";
        // Cleared after each failure so that the next call runs and adds its own message.
        vm->clearLastError();
    }
    EXPECT_EQ(messages(), (std::vector<std::string>{"pair passed 3 values, expected 1 to 2",
                                                    "two passed 1 values, expected 2", "fails failed"}));

    errors().clear();
    Thread* thread = newThread();
    // nativeCount() is one past the last valid index and -1 is below the first; both are refused
    // before any call.
    EXPECT_EQ(thread->callNative(vm->nativeCount(), 0, true), ErrorBadCall);
    EXPECT_EQ(thread->callNative(-1, 0, true), ErrorBadCall);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Bad native function pointer.", "Bad native function pointer."}));
}

TEST_F(ThreadTest, WhateverANativeLeavesIsReplacedByItsResult) {
    // Natives of two arguments that leave the stack in every shape: the result is the top value
    // when the native says it gave one (else null), and the arguments and everything the native
    // left above the place of its first argument make way for it.
    struct Case {
        const char* name;
        NativeCallback callback;
        // True when the native returns 0, so the call gives null whatever the native pushed or
        // popped.
        bool givesNull;
        // The expected result: lastargument returns 1 without pushing, so the top value, the
        // second argument 2, becomes its result.
        int32_t result;
    };
    const Case cases[] = {
        {"inplace",
         [](Thread* thread, int32_t) -> int32_t {
             if (thread == nullptr) return 0;
             thread->popN(2);
             return thread->pushInt(7) ? 1 : 0;
         },
         false, 7},
        {"ontop",
         [](Thread* thread, int32_t) -> int32_t { return thread != nullptr && thread->pushInt(7) ? 1 : 0; },
         false, 7},
        {"many",
         [](Thread* thread, int32_t) -> int32_t {
             if (thread == nullptr) return 0;
             thread->pushInt(6);
             thread->pushInt(8);
             return thread->pushInt(7) ? 1 : 0;
         },
         false, 7},
        {"lastargument", [](Thread*, int32_t) -> int32_t { return 1; }, false, 2},
        {"firstargument",
         [](Thread* thread, int32_t) -> int32_t {
             if (thread != nullptr) thread->popN(1);
             return 1;
         },
         false, 1},
        {"belowarguments",
         [](Thread* thread, int32_t) -> int32_t {
             // Popping both arguments leaves the 5 on top, so the claimed result is that 5, yet
             // the 5 below the call still stays, as the depth check shows.
             if (thread != nullptr) thread->popN(2);
             return 1;
         },
         false, 5},
        {"pushednoresult",
         [](Thread* thread, int32_t) -> int32_t {
             // Returns 0 after pushing, so the 7 is dropped and the call gives null.
             if (thread != nullptr) thread->pushInt(7);
             return 0;
         },
         true, 0},
        {"poppednoresult",
         [](Thread* thread, int32_t) -> int32_t {
             if (thread != nullptr) thread->popN(2);
             return 0;
         },
         true, 0},
    };
    vm->registerNative("depth", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        return thread != nullptr && thread->pushInt(thread->depth()) ? 1 : 0;
    });
    // The first run's depth sets the reference; every other case and call form must leave the
    // stack at that same depth.
    int32_t expectedDepth = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm->registerNativeExact(c.name, 2, c.callback);
        for (bool expression : {true, false}) {
            // 5 stays below the call; its result goes to a global, then the depth is the result.
            TestFunction f("leaver");
            int32_t got = f.constString("got");
            f.code = {op1(OP_PUSH_CONST, f.constInt(5)), op1(OP_PUSH_CONST, f.constInt(1)),
                      op1(OP_PUSH_CONST, f.constInt(2)), op1(OP_PUSH_VAR, f.constString(c.name)),
                      op1(expression ? OP_FCALL : OP_CALL, 2)};
            // Only the expression form has a result to store; the statement form checks the depth
            // alone.
            if (expression) f.code.push_back(op12(OP_STORE_ROOT, got, 1));
            f.code.push_back(op1(OP_PUSH_VAR, f.constString("depth")));
            f.code.push_back(op1(OP_FCALL, 0));
            f.code.push_back(ret(1));
            Value depth;
            ASSERT_EQ(callFunction(load({&f}), {}, &depth), ThreadReturned);
            ASSERT_EQ(depth.type, TypeInt);
            if (expectedDepth < 0) expectedDepth = depth.intValue();
            EXPECT_EQ(depth.intValue(), expectedDepth) << "only the 5 stays, expression: " << expression;
            // A statement call has no result to check.
            if (!expression) continue;
            Value result = global("got");
            if (c.givesNull) {
                EXPECT_TRUE(result.isNull());
            } else {
                expectInt(result, c.result);
            }
        }
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(ThreadTest, NativeCallWithoutItsArgumentsOnTheStackFails) {
    vm->registerNativeExact("two", 2, [](Thread*, int32_t) -> int32_t { return 0; });
    Thread* thread = newThread();
    // One value on the stack while the call asks for two.
    thread->pushInt(1);
    // Asking for 2 arguments with only 1 on the stack is ErrorBadCall, while asking for 3 fails
    // the count check first with ErrorArgumentCount.
    EXPECT_EQ(thread->callNative(vm->nativeIndex("two"), 2, true), ErrorBadCall);
    EXPECT_EQ(thread->callNative(vm->nativeIndex("two"), 3, true), ErrorArgumentCount);
    EXPECT_EQ(thread->depth(), 1) << "nothing was called";
    EXPECT_EQ(messages(), (std::vector<std::string>{"two called with missing arguments.",
                                                    "two passed 3 values, expected 2"}));
}

TEST_F(ThreadTest, YieldAndResume) {
    vm->registerNative("wait", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        if (thread == nullptr) return 0;
        // The native still gives its result after suspending; the 42 waits on the stack until the
        // thread resumes.
        thread->suspend();
        return thread->pushInt(42) ? 1 : 0;
    });
    TestFunction f("waiter");
    int32_t wait = f.constString("wait");
    int32_t got = f.constString("got");
    f.code = {op1(OP_PUSH_VAR, wait), op1(OP_FCALL, 0), op12(OP_STORE_ROOT, got, 1), ret(0)};
    FunctionProto* prototype = load({&f});

    Thread* thread = newThread();
    auto* closure = new FunctionClosure(prototype, nullptr, vm->root);
    // call() returns ThreadYielded instead of a finished status, and the frame stays in place for
    // run().
    ASSERT_EQ(thread->call(vm->root, closure, 0, 0), ThreadYielded);
    EXPECT_EQ(thread->status, ThreadYielded);
    EXPECT_EQ(global("got").type, TypeInvalid) << "the instruction after the call waits for the resume";
    ASSERT_EQ(thread->depth(), 1);
    expectInt(*thread->at(-1), 42);

    // Resuming runs the store of 42 and the return, and leaves no frames behind.
    EXPECT_EQ(thread->run(0), ThreadFinished);
    expectInt(global("got"), 42);
    EXPECT_EQ(thread->frameCount, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ThreadTest, LastErrorStopsEveryThreadUntilCleared) {
    vm->registerNative("wait", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        // The comma expression suspends and then returns 0, so the call gives no result.
        return thread != nullptr ? (thread->suspend(), 0) : 0;
    });
    TestFunction failing("failing");
    int32_t missing = failing.constString("missing");
    failing.code = {op1(OP_PUSH_VAR, missing), ret(1)};
    TestFunction fresh = setter("fresh");
    TestFunction waiting("waiting");
    int32_t wait = waiting.constString("wait");
    int32_t one = waiting.constInt(1);
    int32_t resumed = waiting.constString("resumed");
    waiting.code = {op1(OP_PUSH_VAR, wait), op1(OP_CALL, 0), op1(OP_PUSH_CONST, one),
                    op12(OP_STORE_ROOT, resumed, 1), ret(0)};
    FunctionProto* failingProto = load({&failing});
    FunctionProto* freshProto = load({&fresh});
    FunctionProto* waitingProto = load({&waiting});

    Thread* suspended = newThread();
    // This thread is parked inside wait before the error happens, to show that the error stops
    // resumed threads as well.
    ASSERT_EQ(callFunction(waitingProto, {}, nullptr, suspended), ThreadYielded);

    // Pushing an unknown name fails, which sets the machine's last error code and message.
    EXPECT_EQ(callFunction(failingProto, {}), ErrorGeneral);
    EXPECT_EQ(vm->lastErrorCode, ErrorGeneral);
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't find var missing"});
    ASSERT_NE(vm->lastErrorMessage, nullptr);
    EXPECT_STREQ(vm->lastErrorMessage->text, "Can't find var missing");

    Thread* other = newThread();
    // Neither a new thread nor a resumed one runs any code while the last error stands: both
    // globals stay unset.
    EXPECT_EQ(callFunction(freshProto, {}, nullptr, other), ErrorGeneral);
    EXPECT_EQ(suspended->run(0), ErrorGeneral);
    EXPECT_EQ(global("fresh").type, TypeInvalid);
    EXPECT_EQ(global("resumed").type, TypeInvalid);
    EXPECT_EQ(errors().size(), 1u) << "stopping reports nothing more";

    // Once cleared, both threads run on from where they stopped, unlike a thread that failed by
    // itself in the next test.
    vm->clearLastError();
    EXPECT_EQ(other->run(0), ThreadFinished);
    EXPECT_EQ(suspended->run(0), ThreadFinished);
    expectInt(global("fresh"), 1);
    expectInt(global("resumed"), 1);

    // A quiet thread's failure is neither reported nor recorded.
    errors().clear();
    Thread* quiet = newThread();
    // With quiet set, the failure returns ErrorGeneral but is neither reported nor recorded.
    quiet->quiet = true;
    EXPECT_EQ(callFunction(failingProto, {}, nullptr, quiet), ErrorGeneral);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(vm->lastErrorCode, 0);
}

TEST_F(ThreadTest, FailedThreadRunsNothingAgain) {
    registerAdd();
    // Adds 1 and 2 through the native, then fails between pushing an operand and using it: any
    // further run would start in the middle of the addition with one operand missing.
    TestFunction f("failsmidway");
    int32_t one = f.constInt(1);
    int32_t two = f.constInt(2);
    int32_t add = f.constString("add");
    int32_t missing = f.constString("missing");
    // The native runs once, then the lookup of missing fails, leaving the sum of 1 and 2 on the
    // stack without its second operand.
    f.code = {op1(OP_PUSH_CONST, one),   op1(OP_PUSH_CONST, two), op1(OP_PUSH_VAR, add), op1(OP_FCALL, 2),
              op1(OP_PUSH_VAR, missing), math(MATH_ADD),          op1(OP_POP, 1),        ret(0)};
    FunctionProto* prototype = load({&f});
    ASSERT_NE(prototype, nullptr);

    Thread* thread = newThread();
    ASSERT_EQ(callFunction(prototype, {}, nullptr, thread), ErrorGeneral);
    EXPECT_EQ(thread->status, ErrorGeneral);
    EXPECT_EQ(nativeCalls(), 1);
    // Stack depth and frame count are recorded at the failure, to show that later runs change
    // neither.
    const int32_t depth = thread->depth();
    const int32_t frames = thread->frameCount;
    ASSERT_EQ(frames, 1);

    // A scheduler that clears the last error and keeps running the thread gets the failure back
    // each time, and nothing runs: no native call, no new report, the stack as the failure left it.
    for (int32_t round = 0; round < 3; round++) {
        vm->clearLastError();
        EXPECT_EQ(thread->run(0), ErrorGeneral);
        // Calling execute on the failed frame directly is refused just as run() is.
        EXPECT_EQ(thread->execute(thread->frames[0]), ErrorGeneral);
        EXPECT_EQ(thread->status, ErrorGeneral);
        EXPECT_EQ(thread->depth(), depth);
        EXPECT_EQ(thread->frameCount, frames);
    }
    EXPECT_EQ(nativeCalls(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't find var missing"});

    // A fresh thread runs the same code as before.
    vm->clearLastError();
    // A new thread starts from the top again, so the native is counted a second time.
    EXPECT_EQ(callFunction(prototype, {}), ErrorGeneral);
    EXPECT_EQ(nativeCalls(), 2);
    vm->clearLastError();
}

TEST_F(ThreadTest, DeepRecursionFailsWithAStackOverflow) {
    TestFunction recurse("recurse");
    int32_t self = recurse.constString(recurse.guid.c_str());
    // Each level pushes itself and calls with no arguments, so frames run out while the values
    // stay few.
    recurse.code = {op1(OP_PUSH_FUNCTION, self), op1(OP_CALL, 0), ret(0)};
    Thread* thread = newThread();
    EXPECT_EQ(callFunction(load({&recurse}), {}, nullptr, thread), ErrorGeneral);
    EXPECT_EQ(messages(), std::vector<std::string>{"Stack overflow: more than 100 calls."});
    // The failure leaves every frame in place, up to the capacity.
    EXPECT_EQ(thread->frameCount, Thread::FrameCapacity);

    // Each level keeps three values on the stack: the values run out before the frames.
    vm->clearLastError();
    errors().clear();
    TestFunction holding("holding");
    int32_t holdingSelf = holding.constString(holding.guid.c_str());
    // At least three values per level are held across the call, so the 256 values run out within
    // about 86 levels, before the frame limit.
    holding.code = {OP_PUSH_NULL,    OP_PUSH_NULL,   OP_PUSH_NULL, op1(OP_PUSH_FUNCTION, holdingSelf),
                    op1(OP_CALL, 0), op1(OP_POP, 3), ret(0)};
    Thread* second = newThread();
    EXPECT_EQ(callFunction(load({&holding}), {}, nullptr, second), ErrorGeneral);
    EXPECT_EQ(messages(), std::vector<std::string>{"Stack overflow: more than 256 values."});
    EXPECT_LT(second->frameCount, Thread::FrameCapacity);
    // An overflow never lets the depth pass the stack's size.
    EXPECT_LE(second->depth(), Thread::StackSize);
}

TEST_F(ThreadTest, WideExpressionsAndFloodingNativesFailCleanly) {
    TestFunction wide("wide");
    // 300 pushes exceed the 256-value stack, though the code loads without complaint.
    for (int32_t i = 0; i < 300; i++)
        wide.code.push_back(OP_PUSH_NULL);
    wide.code.push_back(op1(OP_POP, 300));
    wide.code.push_back(ret(0));
    FunctionProto* prototype = load({&wide});
    ASSERT_NE(prototype, nullptr) << "a wide function is sound code";
    EXPECT_EQ(callFunction(prototype, {}), ErrorGeneral);
    vm->clearLastError();

    // pushInt fails once the stack is full; the native ignores that and claims a result.
    vm->registerNative("flood", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        if (thread == nullptr) return 0;
        for (int32_t i = 0; i < 1000; i++)
            thread->pushInt(i);
        return 1;
    });
    TestFunction flooding = nativeCaller("flood", 0);
    Thread* thread = newThread();
    EXPECT_EQ(callFunction(load({&flooding}), {}, nullptr, thread), ErrorGeneral);
    // After the flood fails, the thread's stack is left empty.
    EXPECT_EQ(thread->depth(), 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Stack overflow: more than 256 values.",
                                                    "Stack overflow: more than 256 values."}));
}

TEST_F(ThreadTest, MarkingReachesFramesAndStackObjects) {
    vm->registerNative("wait", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        return thread != nullptr ? (thread->suspend(), 0) : 0;
    });
    TestFunction f("holder");
    f.locals = 2;
    int32_t wait = f.constString("wait");
    // The array goes into local 1 and the table stays on the stack while the thread waits, so each
    // is reachable only through the suspended thread.
    f.code = {op1(OP_NEW_ARRAY, f.constInt(0)), op1(OP_STORE_LOCAL, 1), op1(OP_NEW_TABLE, 0),
              op1(OP_PUSH_VAR, wait),           op1(OP_CALL, 0),        ret(0)};
    Thread* thread = newThread();
    ASSERT_EQ(callFunction(load({&f}), {}, nullptr, thread), ThreadYielded);
    // Created after the thread stopped and referenced by nothing, so marking must not reach it.
    auto* unreachable = new Table();
    // Clearing every mark first means that any mark found afterwards comes from thread->mark()
    // alone.
    for (int32_t i = 0; i < liveObjectCount(); i++)
        liveObjectList()[i]->clearMark();
    thread->mark();
    FunctionClosure* frame = thread->frames[0];
    EXPECT_TRUE(frame->isMarked());
    ASSERT_EQ(frame->locals[1].type, TypeArray);
    EXPECT_TRUE(frame->locals[1].array()->isMarked()) << "a local of a frame";
    ASSERT_EQ(thread->at(-1)->type, TypeTable);
    EXPECT_TRUE(thread->at(-1)->table()->isMarked()) << "a value on the stack";
    EXPECT_FALSE(unreachable->isMarked());
    // Leaves no object marked after the test.
    for (int32_t i = 0; i < liveObjectCount(); i++)
        liveObjectList()[i]->clearMark();
}

TEST_F(ThreadTest, StackOperations) {
    Thread* thread = newThread();
    // Reads outside the stack give nullptr, and typeAt gives TypeNull rather than failing.
    EXPECT_EQ(thread->at(0), nullptr);
    EXPECT_EQ(thread->at(-1), nullptr);
    EXPECT_EQ(thread->typeAt(-1), TypeNull);
    Value out = Value::makeInt(3);
    // A pop from an empty stack fails and still overwrites the output with null.
    EXPECT_FALSE(thread->pop(&out));
    EXPECT_TRUE(out.isNull());

    EXPECT_TRUE(thread->pushFloat(2.9f));
    EXPECT_TRUE(thread->pushFloat(-2.9f));
    EXPECT_TRUE(thread->pushNull());
    EXPECT_TRUE(thread->pushCString("text"));
    EXPECT_TRUE(thread->pushValue(static_cast<const Value*>(nullptr)));
    int32_t number = 0;
    // The stack is 2.9, -2.9, null, "text" and the value pushed from nullptr; getIntAt truncates
    // floats toward zero, so 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(thread->getIntAt(-5, &number), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(thread->getIntAt(-4, &number), 0);
    EXPECT_EQ(number, -2);
    // Null reads as the int 0 with success, while a string at -2 fails with -1.
    EXPECT_EQ(thread->getIntAt(-3, &number), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(thread->getIntAt(-2, &number), -1);
    float real = 0;
    EXPECT_EQ(thread->getFloatAt(-5, &real), 0);
    EXPECT_FLOAT_EQ(real, 2.9f);
    const char* text = nullptr;
    EXPECT_EQ(thread->getStringAt(-2, &text), 0);
    EXPECT_STREQ(text, "text");
    // A float is not read as a string.
    EXPECT_EQ(thread->getStringAt(-5, &text), -1);
    EXPECT_EQ(thread->typeAt(-2), TypeString);
    EXPECT_EQ(thread->copyAt(-1, nullptr), -1);
    thread->popN(2);
    EXPECT_EQ(thread->depth(), 3);
    // Popping more than the depth empties the stack and goes no further.
    thread->popN(10);
    EXPECT_EQ(thread->depth(), 0);

    for (int32_t i = 0; i < Thread::StackSize; i++)
        ASSERT_TRUE(thread->pushInt(i));
    EXPECT_FALSE(thread->stackOverflowed);
    // The 257th push fails, sets stackOverflowed, and leaves the last value, 255, on top.
    EXPECT_FALSE(thread->pushInt(256));
    EXPECT_TRUE(thread->stackOverflowed);
    EXPECT_EQ(thread->depth(), Thread::StackSize);
    expectInt(*thread->at(-1), 255);
}

TEST_F(ThreadTest, CallStackDumpAndTraceHook) {
    struct Traced {
        int32_t code;
        std::string source;
        int32_t line;
        std::string text;
    };
    // Static so that the capture-free hook lambda can append to it.
    static std::vector<Traced> traced;
    traced.clear();
    traceHook = [](Thread*, int32_t code, const char* source, int32_t line, const char* text) {
        traced.push_back({code, source, line, text});
    };
    // Only calls are traced, so each function entered gives one entry.
    traceFlags = TraceCalls;

    TestFunction inner("inner");
    int32_t missing = inner.constString("missing");
    inner.code = {op1(OP_PUSH_VAR, missing), ret(1)};
    inner.lines = {{3, 0, 2}};
    TestFunction outer("outer");
    int32_t guid = outer.constString(inner.guid.c_str());
    outer.code = {op1(OP_PUSH_FUNCTION, guid), op1(OP_FCALL, 0), ret(1)};
    outer.lines = {{9, 0, 3}};
    Thread* thread = newThread();
    EXPECT_EQ(callFunction(load({&outer, &inner}), {}, nullptr, thread), ErrorGeneral);
    ASSERT_EQ(errors().size(), 1u);
    // The error is reported at inner's line, where the lookup failed, not at outer's call.
    EXPECT_EQ(errors()[0].line, 3);

    thread->dumpCallStack();
    // The failure leaves the frames in place, so the dump lists them innermost first with their
    // source lines.
    EXPECT_EQ(printed(), "Callstack:\n  inner @ test.sp(3)\n  outer @ test.sp(9)\n");
    // Two call traces, in call order: outer is entered first, then inner.
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0].code, TraceCodeCall);
    EXPECT_EQ(traced[0].text, "outer");
    EXPECT_EQ(traced[0].line, 9);
    EXPECT_EQ(traced[1].text, "inner");
    EXPECT_EQ(traced[1].source, "test.sp");
}

TEST_F(ThreadTest, TableTextComesFromItsToStringMethodOnTheThread) {
    TestFunction text("tostring");
    int32_t t = text.constString("T");
    text.code = {op1(OP_PUSH_CONST, t), ret(1)};
    TestFunction number("tostringnumber");
    int32_t seven = number.constInt(7);
    number.code = {op1(OP_PUSH_CONST, seven), ret(1)};
    FunctionProto* textProto = load({&text});
    FunctionProto* numberProto = load({&number});

    Thread* thread = newThread();
    // A marker value that must still be the only thing on the stack after each call of _tostring.
    thread->pushInt(1);
    auto* table = new Table();
    Value method = Value::makeClosure(new FunctionClosure(textProto, nullptr, vm->root));
    tableSetField(table, "_tostring", &method);
    // The table's text comes from running its _tostring closure on the given thread.
    EXPECT_STREQ(tableToString(table, thread)->text, "T");

    method = Value::makeClosure(new FunctionClosure(numberProto, nullptr, vm->root));
    tableSetField(table, "_tostring", &method);
    // A _tostring that gives an int is not used, and the text falls back to "((table))", as for a
    // table without one.
    EXPECT_STREQ(tableToString(table, thread)->text, "((table))");
    EXPECT_STREQ(tableToString(new Table(), thread)->text, "((table))");

    // Quiet so that calling the int 3 as a method fails without a report.
    thread->quiet = true;
    method = Value::makeInt(3);
    tableSetField(table, "_tostring", &method);
    EXPECT_STREQ(tableToString(table, thread)->text, "((table))");
    // The thread is as it was.
    EXPECT_EQ(thread->depth(), 1);
    EXPECT_EQ(thread->frameCount, 0);
    EXPECT_TRUE(errors().empty());
}

} // namespace
