// The VM: the native registry, loading units (further roots run at load, guid collisions, bad
// records and damaged code rejected, upvalue use found in the code), running prototypes, the
// print and error reports, clearing (compile-time constants too), and what a VM leaves current.
#include "SprigVMTest.h"

#include "sprig/vm/SprigBreakpointMap.h"
#include "sprig/vm/SprigCodeVerifier.h"
#include "sprig/vm/SprigPrint.h"

#include "sprig/compiler/SprigCompiler.h"

#include "engine/foundation/PuxString.h"

#include <string>
#include <vector>

using namespace Sprig;
using namespace Asm;

namespace {

class VMTest : public SprigVMTest {
protected:
    // Callbacks given as NativeCallback are lambdas without captures, so they count through this
    // function-local static; each test that reads it first resets it to zero.
    static int32_t& probes() {
        static int32_t count = 0;
        return count;
    }

    // Builds a function that pushes the constant value, stores it under the global name and
    // returns nothing, so running it shows as that global changing from TypeInvalid to the number;
    // for example storing("helper", "helperRan", 1) leaves helperRan at 1 once it has run.
    static TestFunction storing(const char* name, const char* global, int32_t value) {
        TestFunction f(name);
        int32_t number = f.constInt(value);
        int32_t key = f.constString(global);
        f.code = {op1(OP_PUSH_CONST, number), op12(OP_STORE_ROOT, key, 1), ret(0)};
        return f;
    }
};

// Registering a new native calls its callback once with a null thread and a count of -1.
// Re-registering by name with registerNativeExact keeps the slot, sets equal minimum and maximum
// counts, and makes no probe call.
TEST_F(VMTest, NativeRegistry) {
    probes() = 0;
    // Only the null-thread call adds to probes and checks the count of -1, so an ordinary call
    // would leave the probe totals unchanged.
    NativeCallback first = [](Thread* thread, int32_t count) -> int32_t {
        if (thread == nullptr) {
            EXPECT_EQ(count, -1);
            probes()++;
            return 0;
        }
        return 0;
    };
    NativeCallback second = [](Thread* thread, int32_t) -> int32_t {
        if (thread == nullptr) probes()++;
        return 0;
    };
    // A new native takes the next index, which equals the native count before it is registered.
    int32_t before = vm->nativeCount();
    int32_t index = vm->registerNative("probe", 1, 2, first);
    EXPECT_EQ(index, before);
    EXPECT_EQ(probes(), 1) << "a new native is probed once";
    vm->registerNative("other", 0, 0, second);
    EXPECT_EQ(probes(), 2);

    EXPECT_EQ(vm->registerNativeExact("probe", 3, second), index) << "re-registration keeps the index";
    EXPECT_EQ(probes(), 2) << "a replaced native is not probed";
    NativeFunction* native = vm->nativeAt(index);
    ASSERT_NE(native, nullptr);
    EXPECT_STREQ(native->name->cString(), "probe");
    EXPECT_EQ(native->callback, second);
    EXPECT_EQ(native->minimumArguments, 3);
    EXPECT_EQ(native->maximumArguments, 3);

    // other was registered straight after probe, so it sits one index higher.
    EXPECT_EQ(vm->nativeIndex("other"), index + 1);
    EXPECT_EQ(vm->nativeIndex("absent"), -1);
    // Lookups outside the table return -1 or null: a null name, an unknown name, index -1, and the
    // index equal to nativeCount.
    EXPECT_EQ(vm->nativeIndex(nullptr), -1);
    EXPECT_EQ(vm->nativeAt(-1), nullptr);
    EXPECT_EQ(vm->nativeAt(vm->nativeCount()), nullptr);
    // A null name is kept as the empty string, not as a missing name.
    int32_t unnamed = vm->registerNative(nullptr, 0, 0, second);
    EXPECT_STREQ(vm->nativeAt(unnamed)->name->cString(), "");
}

// The unit holds three $root$ functions with a plain function between them. Loading runs only the
// roots after the first one, and the prototype it returns is the first root.
TEST_F(VMTest, LoadingRunsEveryFurtherRootFunctionOnce) {
    TestFunction mainRoot = storing("$root$", "mainRan", 1);
    TestFunction helper = storing("helper", "helperRan", 1);
    TestFunction secondRoot = storing("$root$", "secondRan", 2);
    TestFunction thirdRoot = storing("$root$", "thirdRan", 3);
    FunctionProto* first = load({&mainRoot, &helper, &secondRoot, &thirdRoot});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->guid->cString(), mainRoot.guid);
    EXPECT_EQ(global("mainRan").type, TypeInvalid) << "the caller runs the unit's first function";
    EXPECT_EQ(global("helperRan").type, TypeInvalid);
    expectInt(global("secondRan"), 2);
    expectInt(global("thirdRan"), 3);
    EXPECT_EQ(vm->findPrototype(helper.guid.c_str())->nameText(), std::string("helper"));

    // The root ends with ret(0), which returns no value, so the result is expected to be null and
    // not left as invalidValue.
    Value result = invalidValue;
    EXPECT_EQ(vm->runPrototype(first, &result, false), nullptr);
    EXPECT_TRUE(result.isNull());
    expectInt(global("mainRan"), 1);
}

// The second root calls a native that suspends its thread. The store after the call never runs,
// yet the unit still loads.
TEST_F(VMTest, ASuspendingFurtherRootIsAbandonedAtItsSuspension) {
    // At registration the probe call has a null thread and returns 0 without suspending anything.
    vm->registerNative("wait", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        return thread != nullptr ? (thread->suspend(), 0) : 0;
    });
    TestFunction mainRoot("$root$");
    mainRoot.code = {ret(0)};
    TestFunction waiting("$root$");
    int32_t one = waiting.constInt(1);
    int32_t before = waiting.constString("before");
    int32_t wait = waiting.constString("wait");
    int32_t after = waiting.constString("after");
    // The order of steps: store before, look up wait as a variable, call it with no arguments,
    // then store after. Only the first store is reached.
    waiting.code = {op1(OP_PUSH_CONST, one),
                    op12(OP_STORE_ROOT, before, 1),
                    op1(OP_PUSH_VAR, wait),
                    op1(OP_CALL, 0),
                    op1(OP_PUSH_CONST, one),
                    op12(OP_STORE_ROOT, after, 1),
                    ret(0)};
    ASSERT_NE(load({&mainRoot, &waiting}), nullptr);
    expectInt(global("before"), 1);
    EXPECT_EQ(global("after").type, TypeInvalid);
}

// Two functions share one guid. The registry keeps the later one under that guid, but load still
// returns the first function read, and one error names both functions in reading order with the
// guid.
TEST_F(VMTest, GuidCollisionsAreLoggedAndTheLaterFunctionWins) {
    TestFunction older = storing("older", "which", 1);
    TestFunction newer = storing("newer", "which", 2);
    newer.guid = older.guid;
    FunctionProto* first = load({&older, &newer});
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->nameText(), "older") << "the first function read is the result";
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors[0], "Collisions with function older and newer (" + older.guid + ")");
    app.errors.clear();
    EXPECT_STREQ(vm->findPrototype(older.guid.c_str())->nameText(), "newer");
    // Removing the entry leaves nothing under the guid, and the older function does not take its
    // place.
    vm->removePrototype(vm->findPrototype(older.guid.c_str()));
    EXPECT_EQ(vm->findPrototype(older.guid.c_str()), nullptr);
}

// A unit three bytes short, an empty unit and a null unit each fail to load. Loading stops at the
// first bad record, and the records read before it stay registered.
TEST_F(VMTest, BadRecordsStopLoadingAndKeepWhatLoaded) {
    TestFunction good = storing("good", "goodRan", 1);
    PuxData* unit = assembleUnit({&good});
    ASSERT_NE(unit, nullptr);
    // This copy drops the last three bytes, so the unit's only record is incomplete.
    PuxData* cut = PuxNew<PuxData>(unit->bytes, unit->length - 3, true);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(vm->loadUnit(cut), nullptr);
    EXPECT_EQ(vm->loadUnit(PuxNew<PuxData>()), nullptr) << "an empty unit has no record";
    EXPECT_EQ(vm->loadUnit(nullptr), nullptr);

    TestFunction kept = storing("kept", "keptRan", 1);
    PuxData* twice = assembleUnit({&kept, &good});
    // Shortening the length in place cuts into the second record, good, while kept before it stays
    // whole.
    twice->length -= 3;
    EXPECT_EQ(vm->loadUnit(twice), nullptr);
    EXPECT_NE(vm->findPrototype(kept.guid.c_str()), nullptr) << "records read before the bad one stay";
    // A truncated record makes loading return null but adds no error message.
    EXPECT_TRUE(app.errors.empty());
}

// Each case is one function with a single integer constant (index 0) and the given local count.
// The verifier must reject it, nothing must be registered, and exactly one warning must contain
// the reason.
TEST_F(VMTest, DamagedCodeIsRejectedAtLoad) {
    struct Case {
        const char* label;
        std::vector<uint32_t> code;
        int32_t locals;
        const char* reason;
    };
    // With one constant, indexes 5, 9 and 7 are out of range. With two locals, slots 3, 200 and 4
    // are out. A jump lands at its index + 1 + offset, so -2 at index 1 goes back to the push at 0
    // and each pass adds one value.
    const Case cases[] = {
        {"constant index", {op1(OP_PUSH_CONST, 5), ret(1)}, 1, "constant index out of range"},
        {"constant key", {OP_NEW_TABLE, indexConstant(9), ret(1)}, 1, "constant index out of range"},
        {"store name", {OP_PUSH_NULL, op12(OP_STORE_ROOT, 7, 1), ret(0)}, 1, "constant index out of range"},
        {"local slot", {op1(OP_PUSH_LOCAL, 3), ret(1)}, 2, "local slot out of range"},
        {"set local slot", {op12(OP_SET_LOCAL, 0, 200), ret(0)}, 2, "local slot out of range"},
        {"iterator slot", {OP_PUSH_NULL, iterate(OP_ITERATE, 4, 0), ret(0)}, 2, "local slot out of range"},
        {"jump target", {jump(OP_JUMP, 100), ret(0)}, 1, "jump target out of range"},
        {"jump before start", {jump(OP_JUMP, -5), ret(0)}, 1, "jump target out of range"},
        {"no return", {OP_PUSH_NULL}, 1, "code runs off its end"},
        {"pop at start", {op1(OP_POP, 1), ret(0)}, 1, "stack underflow"},
        {"math on one", {OP_PUSH_NULL, math(MATH_ADD), ret(1)}, 1, "stack underflow"},
        {"call without callee", {op1(OP_CALL, 2), ret(0)}, 1, "stack underflow"},
        {"return more", {ret(1)}, 1, "stack underflow"},
        {"growing loop", {OP_PUSH_NULL, jump(OP_JUMP, -2), ret(0)}, 1, "stack depth does not settle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        app.warnings.clear();
        TestFunction f("damaged");
        f.constInt(0);
        f.locals = c.locals;
        f.code = c.code;
        EXPECT_EQ(load({&f}), nullptr);
        EXPECT_EQ(vm->findPrototype(f.guid.c_str()), nullptr);
        ASSERT_EQ(app.warnings.size(), 1u);
        EXPECT_NE(app.warnings[0].find(c.reason), std::string::npos) << app.warnings[0];
    }

    // A constant size of -1 for a new array is also caught at load. It has its own reason and
    // produces a warning but no error.
    TestFunction negative("negative");
    negative.code = {op1(OP_NEW_ARRAY, static_cast<uint32_t>(negative.constInt(-1))), ret(1)};
    app.warnings.clear();
    EXPECT_EQ(load({&negative}), nullptr);
    ASSERT_EQ(app.warnings.size(), 1u);
    EXPECT_NE(app.warnings[0].find("negative array size"), std::string::npos);
    EXPECT_TRUE(errors().empty());
}

// The trailing comments give the stack depth after each instruction. The deepest point, 2 right
// after OP_ITERATEKV, becomes maxStackDepth.
TEST_F(VMTest, VerificationMeasuresTheDeepestStack) {
    TestFunction f("depths");
    f.parameters = 1;
    f.locals = 3;
    int32_t zero = f.constInt(0);
    f.code = {
        op12(OP_SET_LOCAL, zero, 2), // 0
        op1(OP_PUSH_LOCAL, 1),       // 1: 1
        iterate(OP_ITERATEKV, 2, 3), // 2: 2 values, or 0 at the end (-> 6)
        op1(OP_POP, 1),              // 3: 1
        op1(OP_STORE_LOCAL, 2),      // 4: 0
        jump(OP_JUMP, -5),           // 5: -> 1
        ret(0),                      // 6
    };
    FunctionProto* prototype = load({&f});
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->maxStackDepth, 2);
    // Two instructions are jump targets: 1 is reached from the backward jump at 5 (5 + 1 - 5), and
    // 6 from the iterator's exit at 2 (2 + 1 + 3).
    EXPECT_EQ(prototype->jumpTargets, (std::vector<bool>{false, true, false, false, false, false, true}));

    // A prototype made by hand is verified when it is first called.
    auto* made = PuxNewKept<FunctionProto>(vm);
    // Three pushes with no return, so the code runs off its end.
    made->localCount = 1;
    made->code = {OP_PUSH_NULL, OP_PUSH_NULL, OP_PUSH_NULL};
    made->lineRecords = {LineRecord{0, 0, 0, "", ""}};
    const char* reason = nullptr;
    EXPECT_FALSE(verifyPrototypeCode(made, &reason));
    EXPECT_STREQ(reason, "code runs off its end");
    Thread* thread = newThread();
    // The call verifies the code first and fails with ErrorBadCall. The report shows the name as
    // (null) because none was set.
    EXPECT_EQ(thread->callClosure(nullptr, new FunctionClosure(made, nullptr, nullptr), 0, 0), ErrorBadCall);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"Function (null) has damaged code: code runs off its end"});
    // ret(3) takes the three pushed values, so verification now passes with a depth of 3.
    made->code.push_back(ret(3));
    EXPECT_TRUE(verifyPrototypeCode(made));
    EXPECT_EQ(made->maxStackDepth, 3);
    PuxRelease(made);
}

// usesUpvalues comes from scanning the code for the three upvalue opcodes, whatever the unit's own
// upvalues flag says; here that flag is false.
TEST_F(VMTest, CodeThatReachesUpvaluesIsFlaggedWhateverTheUnitSays) {
    struct Case {
        const char* name;
        uint32_t word;
        bool flagged;
    };
    const Case cases[] = {
        {"pushupvar", op12(OP_PUSH_UPVAR, 1, 1), true},
        {"pushupvarref", op12(OP_PUSH_UPVARREF, 1, 1), true},
        {"storeupvar", op12(OP_STORE_UPVAR, 1, 1), true},
        {"pushlocal", op1(OP_PUSH_LOCAL, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFunction f(c.name);
        f.upvalues = false;
        uint32_t opcode = Instruction::opcode(c.word);
        // A store needs a value beneath it; pushes leave one for the return.
        if (opcode == OP_STORE_UPVAR) {
            f.code = {OP_PUSH_NULL, c.word, ret(0)};
        } else {
            f.code = {c.word, ret(1)};
        }
        FunctionProto* prototype = load({&f});
        ASSERT_NE(prototype, nullptr);
        EXPECT_EQ(prototype->usesUpvalues, c.flagged ? 1 : 0);
    }
}

TEST_F(VMTest, BreakpointMapReceivesTheLinesOfLoadedFunctions) {
    TestFunction f = storing("lined", "x", 1);
    f.lines = {{7, 0, 2}};
    BreakpointMap map;
    PuxData* unit = assembleUnit({&f});
    ASSERT_NE(vm->loadUnit(unit, &map), nullptr);
    const LineRecord* record = map.find("test.sp", 7);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->functionName, "lined");
}

// runPrototype returns null in every call here. The value goes into result when a pointer is
// given, a null prototype is accepted, and a quiet run hides the report of a failed variable
// lookup.
TEST_F(VMTest, RunPrototypeResultsAndQuietRuns) {
    TestFunction answer("answer");
    int32_t number = answer.constInt(42);
    answer.code = {op1(OP_PUSH_CONST, number), ret(1)};
    TestFunction failing("failing");
    int32_t missing = failing.constString("missing");
    failing.code = {op1(OP_PUSH_VAR, missing), ret(1)};
    FunctionProto* answerProto = load({&answer});
    FunctionProto* failingProto = load({&failing});

    Value result = invalidValue;
    EXPECT_EQ(vm->runPrototype(answerProto, &result, false), nullptr);
    expectInt(result, 42);
    // A null prototype is accepted and still returns null.
    EXPECT_EQ(vm->runPrototype(nullptr, &result, false), nullptr);

    EXPECT_EQ(vm->runPrototype(failingProto, nullptr, true), nullptr);
    EXPECT_TRUE(errors().empty()) << "a quiet run reports nothing";
    EXPECT_EQ(vm->runPrototype(failingProto, nullptr, false), nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't find var missing"});
}

// Printed text collects in printed() across calls. error formats objects with %@, returns the code
// it was given, and keeps that code and the message as the last error.
TEST_F(VMTest, PrintAndErrorReports) {
    vm->print("%d-%s", 7, "x");
    EXPECT_EQ(printed(), "7-x");
    // The heap's printing goes to the current VM's print callback.
    vmPrint("[%s]", "heap");
    EXPECT_EQ(printed(), "7-x[heap]");

    EXPECT_EQ(vm->error(nullptr, -1010, "raised %@", PuxNew<PuxString>("here")), -1010);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].message, "raised here");
    EXPECT_EQ(errors()[0].source, "");
    EXPECT_EQ(errors()[0].line, 0);
    EXPECT_EQ(vm->lastErrorCode, -1010);
    EXPECT_STREQ(vm->lastErrorMessage->text, "raised here");

    // Without an error callback, the message still reaches lastErrorMessage.
    vm->setErrorCallback(nullptr);
    vm->error(nullptr, -1, "kept %d", 2);
    EXPECT_STREQ(vm->lastErrorMessage->text, "kept 2") << "the last error is kept without a callback";
    vm->clearLastError();
    EXPECT_EQ(vm->lastErrorCode, 0);
}

// clear drops the root table, the loaded prototypes and the compile-time constants. The well-known
// strings keep their texts and stay static.
TEST_F(VMTest, ClearDropsPrototypesAndTheRootTable) {
    TestFunction f = storing("cleared", "x", 1);
    ASSERT_NE(load({&f}), nullptr);
    setGlobal("kept", Value::makeInt(1));
    auto* constName = PuxNew<PuxString>("CLEARED_LIMIT");
    Compiler::defineIntConst(constName, 7);
    ASSERT_NE(Compiler::findConst(constName), nullptr);
    vm->clear();
    EXPECT_EQ(vm->root, nullptr);
    EXPECT_EQ(Compiler::findConst(constName), nullptr) << "compile-time constants go with the scripts";
    EXPECT_EQ(vm->findPrototype(f.guid.c_str()), nullptr);
    // clear left root null, so a new, empty root table is made here; the global kept does not come
    // back.
    vm->createRootTable();
    EXPECT_EQ(global("kept").type, TypeInvalid);
    EXPECT_STREQ(valueText(wellKnownStrings.toString), "_tostring");
    EXPECT_STREQ(valueText(wellKnownStrings.onKeyPressed), "onKeyPressed");
    EXPECT_TRUE(wellKnownStrings.x.string()->isStatic());
}

// The current VM decides the current string table and the heap's print handler, and
// setCurrent(nullptr) clears both. shutdown unsets the current VM and drops its root table.
TEST_F(VMTest, CurrentMachine) {
    EXPECT_EQ(SprigVM::current(), vm);
    EXPECT_EQ(currentStringTable(), vm->strings);
    SprigVM::setCurrent(nullptr);
    EXPECT_EQ(currentStringTable(), nullptr);
    EXPECT_EQ(vmPrintHandler(), nullptr);
    SprigVM::setCurrent(vm);
    EXPECT_NE(vmPrintHandler(), nullptr);
    vm->shutdown();
    EXPECT_EQ(SprigVM::current(), nullptr);
    EXPECT_EQ(vm->root, nullptr);
    // shutdown cleared the current VM, so vm is made current again here.
    SprigVM::setCurrent(vm);
}

} // namespace
