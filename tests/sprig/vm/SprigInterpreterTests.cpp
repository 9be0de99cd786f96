// The instruction loop on hand-assembled code: locals, jumps and the counting loop, the operator
// seam's fast and slow paths, indexing of tables, strings, arrays and points with and without
// the soft flag, iteration with keys and values, the store modes, references and compound
// updates, table and array constructors, upvalues, method calls, returns with result padding,
// breakpoints, table values without a table and the opcodes no unit should hold.
#include "SprigVMTest.h"

#include "sprig/vm/SprigArray.h"

#include <string>
#include <vector>

using namespace Sprig;
using namespace Asm;

namespace {

// Helpers for running hand-assembled functions. binary wraps a middle of code between two
// parameter pushes and a return, attempt runs a loaded prototype, sameValue compares type and
// value, and visits, describe and registerVisit let a native record what the loops pass to it.
class InterpreterTest : public SprigVMTest {
protected:
    // A function of two parameters: code is run between pushing them and returning the top.
    TestFunction binary(std::vector<uint32_t> middle) {
        // Slot 0 is the function's own table: the self test below returns it from local 0. So two
        // parameters take slots 1 and 2, and locals counts all three slots.
        TestFunction function("binary");
        function.parameters = 2;
        function.locals = 3;
        function.code = {op1(OP_PUSH_LOCAL, 1), op1(OP_PUSH_LOCAL, 2)};
        function.code.insert(function.code.end(), middle.begin(), middle.end());
        // Whatever the middle left on top is the single value returned; for a math word that is
        // its result.
        function.code.push_back(ret(1));
        return function;
    }

    // Runs a loaded function on arguments with the last error cleared afterwards, so that one
    // test can check several failures in a row.
    int32_t attempt(FunctionProto* prototype, std::vector<Value> arguments, Value* result) {
        *result = invalidValue;
        // The code is ThreadReturned on success; the failing cases only require it to be negative
        // or a named error code.
        int32_t code = callFunction(prototype, std::move(arguments), result);
        // Only the VM's last error is cleared. The messages gathered in errors() stay until a test
        // clears them, so several failures can be compared as one list.
        vm->clearLastError();
        return code;
    }

    // Checking the type as well keeps cases like 1 < 2.0, which must give float 1.0 rather than
    // int 1, from passing on the number alone.
    static bool sameValue(const Value& a, const Value& b) { return a.type == b.type && valuesEqual(a, b); }

    // A function-local static, so the capture-free native lambda can reach it. It outlives each
    // test, which is why registerVisit clears it.
    static std::vector<std::string>& visits() {
        static std::vector<std::string> list;
        return list;
    }
    // Ints print as decimal and strings as their text; anything else prints as its type name. This
    // keeps recorded lines short, such as "10:0" or "5:alpha".
    static std::string describe(const Value& value) {
        if (value.type == TypeInt) return std::to_string(value.intValue());
        if (value.type == TypeString) return valueText(value);
        return typeName(&value);
    }
    // "visit" records its arguments, joined with ':'.
    void registerVisit() {
        // The list is static and keeps entries from any earlier test unless it is cleared here.
        visits().clear();
        // The native is handed the thread and how many arguments were pushed; the loops below call
        // it with one or with two.
        vm->registerNative("visit", 1, 2, [](Thread* thread, int32_t count) -> int32_t {
            // With no thread there is no stack to read, so nothing is recorded.
            if (thread == nullptr) return 0;
            std::string line;
            // Negative indexes count down from the top, so i runs from the first argument pushed
            // to the last. In the key-and-value loop over an array this gives "10:0", the element
            // before its index.
            for (int32_t i = -count; i < 0; i++)
                line += (line.empty() ? "" : ":") + describe(*thread->at(i));
            visits().push_back(line);
            // The return counts the values pushed as results: hollow below pushes one and returns
            // 1, and this native pushes none.
            return 0;
        });
    }
};

// Slot 1 holds the sum and slot 2 holds i, and the loop adds every i from 0 to 99. Jump offsets
// count from the next word: word 5 with offset 6 lands on 5 + 1 + 6 = 12, and word 11 with -10
// lands on 2. The sum is 99 * 100 / 2 = 4950.
TEST_F(InterpreterTest, CountingLoopWithLocalsAndJumps) {
    TestFunction sum("sumloop");
    sum.locals = 3;
    // Each constInt returns the index of its new constant. The code uses these indexes, not the
    // numbers themselves.
    int32_t zero = sum.constInt(0);
    int32_t hundred = sum.constInt(100);
    int32_t one = sum.constInt(1);
    sum.code = {
        op12(OP_SET_LOCAL, zero, 1), // 0: sum = 0
        op12(OP_SET_LOCAL, zero, 2), // 1: i = 0
        op1(OP_PUSH_LOCAL, 2),       // 2
        op1(OP_PUSH_CONST, hundred), // 3
        math(MATH_LT),               // 4
        jump(OP_JUMP_FALSE, 6),      // 5: -> 12
        op1(OP_PUSH_LOCAL, 1),       // 6
        op1(OP_PUSH_LOCAL, 2),       // 7
        math(MATH_ADD),              // 8
        op1(OP_STORE_LOCAL, 1),      // 9
        op12(OP_ADD_LOCAL, one, 2),  // 10: i += 1
        jump(OP_JUMP, -10),          // 11: -> 2
        op1(OP_PUSH_LOCAL, 1),       // 12
        ret(1),                      // 13
    };
    expectInt(run(sum), 4950);
    EXPECT_TRUE(errors().empty());
}

// Trace: push 1, the ternary turns it into 1; push 0, the ternary turns it into -1. The top test
// sees -1 as true, so it neither jumps nor pops. 1 - -1 = 2, and the last test jumps past the pop
// and the null push. The result is 2 only if both top tests keep their operand.
TEST_F(InterpreterTest, JumpsTernaryAndTopTests) {
    TestFunction f("jumps");
    int32_t one = f.constInt(1);
    int32_t zero = f.constInt(0);
    f.code = {
        jump(OP_JUMP, 0),           // 0: the field 0x7FFF goes on with the next word
        op1(OP_PUSH_CONST, one),    // 1
        op12(OP_TERNARY, 129, 127), // 2: true -> 1
        op1(OP_PUSH_CONST, zero),   // 3
        op12(OP_TERNARY, 129, 127), // 4: false -> -1
        jump(OP_JUMP_TOPFALSE, 1),  // 5: -1 is true: no jump, nothing popped
        math(MATH_SUB),             // 6: 1 - -1 = 2
        jump(OP_JUMP_TOPTRUE, 2),   // 7: -> 10, keeping the 2
        op1(OP_POP, 1),             // 8
        OP_PUSH_NULL,               // 9
        ret(1),                     // 10
    };
    expectInt(run(f), 2);
}

// Each case is one math word placed between two pushed parameters. A case with a null error must
// return its expected value without logging; any other case must fail with exactly that one
// message.
TEST_F(InterpreterTest, OperatorsThroughFastAndSlowPaths) {
    struct Case {
        Value left;
        int32_t operation;
        Value right;
        Value expected;
        const char* error;
    };
    // The rows show int wrap-around (2147483647 + 1), division truncated toward zero (-7 / 2 =
    // -3), a remainder taking the dividend's sign (-1), int with float giving float 3.5, null as a
    // right operand acting as 0 (1 + null = 1, and / null reports divide by zero), and comparisons
    // that give float 1.0 once a float takes part. A shift by 33 acts as a shift by 1. null + null
    // and the unknown code 55 fail.
    const Case cases[] = {
        {Value::makeInt(2147483647), MATH_ADD, Value::makeInt(1), Value::makeInt(-2147483647 - 1), nullptr},
        {Value::makeInt(6), MATH_MUL, Value::makeInt(7), Value::makeInt(42), nullptr},
        {Value::makeInt(7), MATH_DIV, Value::makeInt(2), Value::makeInt(3), nullptr},
        {Value::makeInt(-7), MATH_DIV, Value::makeInt(2), Value::makeInt(-3), nullptr},
        {Value::makeInt(-7), MATH_MOD, Value::makeInt(2), Value::makeInt(-1), nullptr},
        {Value::makeInt(7), MATH_DIV, Value::makeFloat(2.0f), Value::makeFloat(3.5f), nullptr},
        {Value::makeInt(1), MATH_ADD, Value::makeNull(), Value::makeInt(1), nullptr},
        {Value::makeFloat(1.5f), MATH_MUL, Value::makeInt(2), Value::makeFloat(3.0f), nullptr},
        {Value::makeFloat(0.5f), MATH_ADD, Value::makeFloat(0.25f), Value::makeFloat(0.75f), nullptr},
        {Value::makeInt(1), MATH_LT, Value::makeInt(2), Value::makeInt(1), nullptr},
        {Value::makeInt(1), MATH_LT, Value::makeFloat(2.0f), Value::makeFloat(1.0f), nullptr},
        {Value::makeInt(3), MATH_EQ, Value::makeFloat(3.0f), Value::makeInt(1), nullptr},
        {Value::makeInt(2), MATH_NE, Value::makeInt(2), Value::makeInt(0), nullptr},
        {Value::makeInt(1), MATH_SHL, Value::makeInt(33), Value::makeInt(2), nullptr},
        {Value::makeInt(-8), MATH_SHR, Value::makeInt(1), Value::makeInt(-4), nullptr},
        {Value::makeInt(5), MATH_MOD, Value::makeInt(0), invalidValue, "Mod by zero"},
        {Value::makeInt(5), MATH_DIV, Value::makeNull(), invalidValue, "Divide by zero"},
        {Value::makeNull(), MATH_ADD, Value::makeNull(), invalidValue, "+ between 'null' and 'null' (2)"},
        {Value::makeInt(1), 55, Value::makeInt(1), invalidValue, "Bad math op 55"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Cleared per case so messages() holds only this case's error.
        errors().clear();
        // A fresh function and prototype are built for each case, so no state is carried from one
        // operator to the next.
        TestFunction f = binary({math(c.operation)});
        FunctionProto* prototype = load({&f});
        Value result;
        int32_t code = attempt(prototype, {c.left, c.right}, &result);
        if (c.error == nullptr) {
            EXPECT_EQ(code, ThreadReturned);
            // On a mismatch the type name and int view of the result are printed, since sameValue
            // only reports true or false.
            EXPECT_TRUE(sameValue(result, c.expected)) << typeName(&result) << " " << result.intValue();
            EXPECT_TRUE(errors().empty());
        } else {
            // Only the sign of the code is checked here; the exact codes are checked in the
            // indexing test.
            EXPECT_LT(code, 0);
            EXPECT_EQ(messages(), std::vector<std::string>{c.error});
        }
    }
}

// The rows show that unary minus leaves null as null. Not gives 1 for 0, null and also 0.5, and 0
// for 3, so 0.5 counts as false here. One's complement treats null as 0, giving -1.
TEST_F(InterpreterTest, UnaryOperators) {
    struct Case {
        uint32_t opcode;
        Value operand;
        Value expected;
    };
    const Case cases[] = {
        {OP_UMINUS, Value::makeInt(5), Value::makeInt(-5)},
        {OP_UMINUS, Value::makeFloat(1.5f), Value::makeFloat(-1.5f)},
        {OP_UMINUS, Value::makeNull(), Value::makeNull()},
        {OP_UNOT, Value::makeInt(0), Value::makeInt(1)},
        {OP_UNOT, Value::makeFloat(0.5f), Value::makeInt(1)},
        {OP_UNOT, Value::makeNull(), Value::makeInt(1)},
        {OP_UNOT, Value::makeInt(3), Value::makeInt(0)},
        {OP_UONECOMP, Value::makeInt(0), Value::makeInt(-1)},
        {OP_UONECOMP, Value::makeNull(), Value::makeInt(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(opcodeName(c.opcode));
        TestFunction f("unary");
        f.parameters = 1;
        f.locals = 2;
        // The unary opcodes take no operand field, so the bare opcode is the whole instruction
        // word.
        f.code = {op1(OP_PUSH_LOCAL, 1), c.opcode, ret(1)};
        Value result;
        EXPECT_EQ(attempt(load({&f}), {c.operand}, &result), ThreadReturned);
        EXPECT_TRUE(sameValue(result, c.expected)) << typeName(&result);
    }
    // Checked once after the loop, since no row should log anything.
    EXPECT_TRUE(errors().empty());
}

// Every case runs twice: once through a plain index, which may fail with a message and code, and
// once with the soft flag, which must always return and log nothing.
TEST_F(InterpreterTest, IndexingHardAndSoft) {
    TestFunction hard = binary({index()});
    TestFunction soft = binary({index(Instruction::SoftFlag)});
    FunctionProto* hardIndex = load({&hard});
    FunctionProto* softIndex = load({&soft});

    // The table holds a = 1. The child has a parent with p = 2 and the table as its delegate, so
    // both kinds of lookup through another table are covered.
    auto* table = new Table();
    Value one = Value::makeInt(1);
    tableSetField(table, "a", &one);
    auto* parent = new Table();
    Value two = Value::makeInt(2);
    tableSetField(parent, "p", &two);
    auto* child = new Table(parent);
    child->delegate = table;
    auto* array = new Array(2);
    *array->at(0) = Value::makeInt(10);
    *array->at(1) = Value::makeInt(20);

    const Value tableValue = Value::makeTable(table);
    const Value childValue = Value::makeTable(child);
    // Index 1 of "Az" is 'z', whose character code is the 122 expected below. Float 1.9 is
    // truncated to the same index.
    const Value text = string("Az");
    const Value arrayValue = Value::makeArray(array);
    const Value point = Value::makePoint(1.0f, 2.0f);
    const Value null = Value::makeNull();

    struct Case {
        const char* label;
        Value container;
        Value key;
        // The hard result, or invalid when the hard index fails with message and code.
        Value hardResult;
        const char* message;
        int32_t code;
        Value softResult;
    };
    // The soft column differs from the hard one on more than failures. The parent key p is found
    // by a hard index but gives null softly, while the delegate key a is found both ways. A point
    // answers "x" and "second" and gives null for any other name, even when indexed hard.
    const Case cases[] = {
        {"table key", tableValue, string("a"), one, nullptr, 0, one},
        {"missing key", tableValue, string("b"), invalidValue, "Can't find index b.", -1, null},
        {"parent key", childValue, string("p"), two, nullptr, 0, null},
        {"delegate key", childValue, string("a"), one, nullptr, 0, one},
        {"table int key", tableValue, Value::makeInt(1), invalidValue, "Indexing table with non-string.",
         -1007, null},
        {"string at 1", text, Value::makeInt(1), Value::makeInt(122), nullptr, 0, Value::makeInt(122)},
        {"string at 1.9", text, Value::makeFloat(1.9f), Value::makeInt(122), nullptr, 0, Value::makeInt(122)},
        {"string at 5", text, Value::makeInt(5), invalidValue, "String index 5 out of range.", -1004, null},
        {"string at null", text, null, invalidValue, "String indexed with non-int.", -1004, null},
        {"string at string", text, string("x"), invalidValue, "String indexed with non-int.", -1004, null},
        {"array at 1", arrayValue, Value::makeInt(1), Value::makeInt(20), nullptr, 0, Value::makeInt(20)},
        {"array at 5", arrayValue, Value::makeInt(5), invalidValue, "Index 5 out of range.", -1, null},
        {"array at x", arrayValue, string("x"), invalidValue, "Indexing array with non-numeric value.", -1007,
         null},
        {"point x", point, string("x"), Value::makeFloat(1.0f), nullptr, 0, Value::makeFloat(1.0f)},
        {"point second", point, string("second"), Value::makeFloat(2.0f), nullptr, 0, Value::makeFloat(2.0f)},
        {"point z", point, string("z"), null, nullptr, 0, null},
        {"int", Value::makeInt(3), string("x"), invalidValue, "Indexing non-indexable 'int'", -1007, null},
        {"null", null, string("x"), invalidValue, "Indexing non-indexable 'null'", -1007, null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        errors().clear();
        Value result;
        // The hard run. On failure the result is not checked, only the code and the single
        // message.
        int32_t code = attempt(hardIndex, {c.container, c.key}, &result);
        if (c.message == nullptr) {
            EXPECT_EQ(code, ThreadReturned);
            EXPECT_TRUE(sameValue(result, c.hardResult)) << typeName(&result);
        } else {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        }
        // The hard run's message must not leak into the soft run's empty-errors check.
        errors().clear();
        EXPECT_EQ(attempt(softIndex, {c.container, c.key}, &result), ThreadReturned);
        EXPECT_TRUE(sameValue(result, c.softResult)) << typeName(&result);
        EXPECT_TRUE(errors().empty()) << "a soft index reports nothing";
    }
}

TEST_F(InterpreterTest, IndexErrorsCarryTheSourceAndLine) {
    TestFunction f("located");
    f.source = "scripts/located.sp";
    int32_t key = f.constString("missing");
    // A bare OP_NEW_TABLE pushes a new empty table, so indexing it with the constant "missing"
    // fails.
    f.code = {OP_NEW_TABLE, indexConstant(static_cast<uint32_t>(key)), ret(1)};
    f.lines = {{4, 0, 1}, {12, 1, 3}};
    Value result;
    EXPECT_EQ(attempt(load({&f}), {}, &result), ErrorGeneral);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].message, "Can't find index missing.");
    EXPECT_EQ(errors()[0].source, "located.sp");
    EXPECT_EQ(errors()[0].line, 12);
}

TEST_F(InterpreterTest, IterationWithKeysAndValues) {
    registerVisit();
    // Builds a loop that hands each round's pushed values to visit. The iterator slot 2 starts at
    // 0 and the iterate word jumps 2 + 1 + 3 = 6 when done. The back jump from word 5 lands on 5 +
    // 1 - 5 = 1, which pushes the container again each round.
    auto loop = [](uint32_t iterateOpcode, uint32_t arguments) {
        TestFunction f("loop");
        f.parameters = 1;
        f.locals = 3;
        int32_t zero = f.constInt(0);
        int32_t visit = f.constString("visit");
        f.code = {
            op12(OP_SET_LOCAL, zero, 2),  // 0: the iterator starts at 0
            op1(OP_PUSH_LOCAL, 1),        // 1: the container
            iterate(iterateOpcode, 2, 3), // 2: -> 6 at the end
            op1(OP_PUSH_VAR, visit),      // 3: the pushed values are the arguments
            op1(OP_CALL, arguments),      // 4
            jump(OP_JUMP, -5),            // 5: -> 1
            ret(0),                       // 6
        };
        return f;
    };
    // The argument count matches what each opcode pushes: one value for OP_ITERATE and two for
    // OP_ITERATEKV.
    TestFunction keysOnly = loop(OP_ITERATE, 1);
    TestFunction keysAndValues = loop(OP_ITERATEKV, 2);
    FunctionProto* iterate = load({&keysOnly});
    FunctionProto* iterateKeyValue = load({&keysAndValues});

    auto* array = new Array(3);
    for (int32_t i = 0; i < 3; i++)
        *array->at(i) = Value::makeInt(10 * (i + 1));
    Value result;
    EXPECT_EQ(attempt(iterate, {Value::makeArray(array)}, &result), ThreadReturned);
    // Iterating an array with one value gives its elements, not their indexes.
    EXPECT_EQ(visits(), (std::vector<std::string>{"10", "20", "30"}));
    visits().clear();
    EXPECT_EQ(attempt(iterateKeyValue, {Value::makeArray(array)}, &result), ThreadReturned);
    // With keys and values, each line is the element followed by its index.
    EXPECT_EQ(visits(), (std::vector<std::string>{"10:0", "20:1", "30:2"}));

    auto* table = new Table();
    for (const char* name : {"alpha", "beta", "gamma"}) {
        // Each value is the length of its name: alpha 5, beta 4, gamma 5.
        Value number = Value::makeInt(static_cast<int32_t>(std::string(name).size()));
        tableSetField(table, name, &number);
    }
    std::vector<std::string> expectedKeys;
    std::vector<std::string> expectedPairs;
    String* key = nullptr;
    Value value;
    // The expected order is read from the table's own next, starting at 0 and ending at a negative
    // index, so the test does not depend on how the table orders its keys.
    for (int32_t at = table->next(0, &key, &value); at >= 0; at = table->next(at, &key, &value)) {
        expectedKeys.emplace_back(key->text);
        expectedPairs.push_back(describe(value) + ":" + key->text);
    }
    visits().clear();
    EXPECT_EQ(attempt(iterate, {Value::makeTable(table)}, &result), ThreadReturned);
    EXPECT_EQ(visits(), expectedKeys);
    visits().clear();
    EXPECT_EQ(attempt(iterateKeyValue, {Value::makeTable(table)}, &result), ThreadReturned);
    EXPECT_EQ(visits(), expectedPairs);

    visits().clear();
    // A null container ends the loop at once and reports nothing.
    EXPECT_EQ(attempt(iterate, {Value::makeNull()}, &result), ThreadReturned);
    EXPECT_TRUE(visits().empty()) << "a null container is an empty loop";
    EXPECT_TRUE(errors().empty());

    // Any other non-container is an error, which the errors check just above does not cover.
    EXPECT_EQ(attempt(iterate, {Value::makeInt(4)}, &result), ErrorIndexType);
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't iterate over object type 'int'."});
}

TEST_F(InterpreterTest, StoreIndexedModes) {
    // store(container, key, value, mode) for the modes 0, 1 and 2.
    auto storer = [](uint32_t mode) {
        TestFunction f("store");
        f.parameters = mode == 2 ? 2 : 3;
        f.locals = 4;
        f.code = {op1(OP_PUSH_LOCAL, 3), op1(OP_PUSH_LOCAL, 1), op1(OP_PUSH_LOCAL, 2),
                  op1(OP_STORE_INDEXED, mode), ret(0)};
        if (mode == 2) f.code.erase(f.code.begin());
        return f;
    };
    TestFunction assign = storer(0);
    TestFunction create = storer(1);
    TestFunction remove = storer(2);
    FunctionProto* assignProto = load({&assign});
    FunctionProto* createProto = load({&create});
    FunctionProto* removeProto = load({&remove});

    auto* table = new Table();
    Value tableValue = Value::makeTable(table);
    Value result;
    // Mode 0 only replaces: a key the table lacks is an error, not an insert.
    EXPECT_EQ(attempt(assignProto, {tableValue, string("zz"), Value::makeInt(1)}, &result), ErrorGeneral);
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't find index zz."});
    errors().clear();
    // Mode 1 creates the key, after which mode 0 can assign it.
    EXPECT_EQ(attempt(createProto, {tableValue, string("zz"), Value::makeInt(1)}, &result), ThreadReturned);
    EXPECT_EQ(attempt(assignProto, {tableValue, string("zz"), Value::makeInt(2)}, &result), ThreadReturned);
    Value stored;
    ASSERT_EQ(table->getField("zz", &stored), 0);
    expectInt(stored, 2);
    EXPECT_EQ(attempt(removeProto, {tableValue, string("zz")}, &result), ThreadReturned);
    // A nonzero getField result means the key is gone after mode 2.
    EXPECT_NE(table->getField("zz", &stored), 0);

    // A closure stored into a table runs on that table.
    TestFunction method("method");
    method.code = {OP_PUSH_NULL, ret(1)};
    // The closure starts with the root as its table; storing it with mode 1 must rebind it to the
    // table it is stored in.
    auto* closure = new FunctionClosure(load({&method}), nullptr, vm->root);
    EXPECT_EQ(attempt(createProto, {tableValue, string("m"), Value::makeClosure(closure)}, &result),
              ThreadReturned);
    EXPECT_EQ(closure->thisTable, table);

    auto* array = new Array(2);
    Value arrayValue = Value::makeArray(array);
    // A float index is truncated, so 1.5 writes element 1.
    EXPECT_EQ(attempt(assignProto, {arrayValue, Value::makeFloat(1.5f), Value::makeInt(7)}, &result),
              ThreadReturned);
    expectInt(*array->at(1), 7);
    EXPECT_TRUE(errors().empty());
    // errors() is not cleared from here on, so the three failures are checked together below, in
    // order.
    EXPECT_EQ(attempt(assignProto, {arrayValue, Value::makeInt(5), Value::makeInt(7)}, &result),
              ErrorGeneral);
    EXPECT_EQ(attempt(createProto, {arrayValue, Value::makeInt(0), Value::makeInt(7)}, &result),
              ErrorIndexType);
    EXPECT_EQ(attempt(assignProto, {Value::makeInt(3), Value::makeInt(0), Value::makeInt(7)}, &result),
              ErrorIndexType);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Index 5 out of range.", "Can't use <- on arrays.",
                                                    "Indexing non-indexable object."}));
}

// An increment with the soft flag leaves the new value on the stack (6); the unflagged decrement
// of the null local leaves nothing, and that local becomes -1. STORE_ROOT with 1 creates the root
// name "created"; with 0 it only replaces.
TEST_F(InterpreterTest, GlobalsReferencesAndCompoundUpdates) {
    setGlobal("g", Value::makeInt(5));
    TestFunction f("refs");
    f.locals = 2;
    int32_t g = f.constString("g");
    int32_t one = f.constInt(1);
    int32_t three = f.constInt(3);
    int32_t created = f.constString("created");
    f.code = {
        op1(OP_PUSH_GLOBALREF, g),                                                 // g
        op1(OP_INC_REF | Instruction::SoftFlag, one),                              // ++g -> 6
        op1(OP_PUSH_CONST, three),                                                 // 6, 3
        op1(OP_PUSH_GLOBALREF, g),                                                 // 6, 3, &g
        op12(OP_MATH_REF | Instruction::SoftFlag, Instruction::StackOperand, '*'), // g *= 3 -> 6, 18
        math(MATH_ADD),                                                            // 24
        op12(OP_STORE_ROOT, created, 1),                                           // created = 24
        op1(OP_PUSH_LOCALREF, 1),                                                  // &local
        op1(OP_DEC_REF, one),                                                      // local-- (null -> -1)
        op1(OP_PUSH_LOCAL, 1),
        ret(1),
    };
    expectInt(run(f), -1);
    expectInt(global("g"), 18);
    expectInt(global("created"), 24);
    EXPECT_TRUE(errors().empty());

    TestFunction replaceOnly("replaceonly");
    int32_t missing = replaceOnly.constString("missing");
    // STORE_ROOT with 0 on a name that does not exist fails; the message is checked with the next
    // failure's below.
    replaceOnly.code = {OP_PUSH_NULL, op12(OP_STORE_ROOT, missing, 0), ret(0)};
    Value result;
    EXPECT_EQ(attempt(load({&replaceOnly}), {}, &result), ErrorGeneral);

    TestFunction notReference("notref");
    int32_t two = notReference.constInt(2);
    // The top is the constant 2, not a reference, so the update fails with ErrorBadCall.
    notReference.code = {op1(OP_PUSH_CONST, two), op1(OP_INC_REF | Instruction::SoftFlag, two), ret(1)};
    EXPECT_EQ(attempt(load({&notReference}), {}, &result), ErrorBadCall);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Undefinded variable: missing",
                                                    "Updating a value that is not a variable (int)."}));
}

// OP_NEW_TABLE 0 makes the new table T the scope, and OP_NEW_THIS_SLOT 0 stores value and key into
// that scope. OP_DUP_TOP gives OP_NEW_SLOT its own copy of T, so T itself stays on the stack to be
// returned after OP_NEW_TABLE 1 ends the scope.
TEST_F(InterpreterTest, TableAndArrayConstructors) {
    TestFunction f("constructors");
    int32_t a = f.constString("a");
    int32_t b = f.constString("b");
    int32_t seven = f.constInt(7);
    int32_t eight = f.constInt(8);
    int32_t three = f.constInt(3);
    int32_t items = f.constString("items");
    f.code = {
        op1(OP_NEW_TABLE, 0), // T, and T is the scope table
        op1(OP_PUSH_CONST, seven),
        op1(OP_PUSH_CONST, a),
        op1(OP_NEW_THIS_SLOT, 0), // T.a = 7 through the scope
        OP_DUP_TOP,
        op1(OP_PUSH_CONST, eight),
        op1(OP_NEW_SLOT, b), // T.b = 8
        op1(OP_PUSH_CONST, seven),
        op1(OP_PUSH_CONST, eight),
        OP_PUSH_NULL,
        op1(OP_NEW_ARRAY, three), // [7, 8, null]
        op1(OP_PUSH_CONST, items),
        op1(OP_NEW_THIS_SLOT, 0), // T.items = the array
        op1(OP_NEW_TABLE, 1),     // the scope is the function's table again
        ret(1),
    };
    Value result = run(f);
    ASSERT_EQ(result.type, TypeTable);
    Table* table = result.table();
    // A table built by the constructor code has the root as its parent.
    EXPECT_EQ(table->parent, vm->root);
    Value field;
    ASSERT_EQ(table->getField("a", &field), 0);
    expectInt(field, 7);
    ASSERT_EQ(table->getField("b", &field), 0);
    expectInt(field, 8);
    ASSERT_EQ(table->getField("items", &field), 0);
    ASSERT_EQ(field.type, TypeArray);
    ASSERT_EQ(field.array()->count, 3);
    expectInt(*field.array()->at(0), 7);
    expectInt(*field.array()->at(1), 8);
    EXPECT_TRUE(field.array()->at(2)->isNull());
    EXPECT_TRUE(errors().empty());
}

// The call to seven is made while T is the scope, and T.a must still land in T afterwards. The
// name lookups for a and b find T's fields. NEW_THIS_SLOT 1 and DELETE_SLOT 1 act on the root
// instead, adding gone and removing it again.
TEST_F(InterpreterTest, ScopeTableVariablesAndItsRestoreAfterACall) {
    // Inside a table constructor the scope is the new table, also after a call made there.
    TestFunction seven("seven");
    int32_t number = seven.constInt(7);
    seven.code = {op1(OP_PUSH_CONST, number), ret(1)};
    TestFunction f("scoped");
    // Functions are named by their guid string. Loading f together with seven is what lets
    // OP_PUSH_FUNCTION find it.
    int32_t guid = f.constString(seven.guid.c_str());
    int32_t a = f.constString("a");
    int32_t one = f.constInt(1);
    int32_t ten = f.constInt(10);
    int32_t b = f.constString("b");
    int32_t gone = f.constString("gone");
    f.code = {
        op1(OP_NEW_TABLE, 0), // [T], scope T
        op1(OP_PUSH_FUNCTION, guid),
        op1(OP_FCALL, 0), // [T, 7]
        op1(OP_PUSH_CONST, a),
        op1(OP_NEW_THIS_SLOT, 0), // T.a = 7
        op1(OP_PUSH_VARREF, a),   // [T, &T.a]
        op1(OP_INC_REF, one),     // T.a = 8
        op1(OP_PUSH_CONST, ten),
        op1(OP_PUSH_CONST, b),
        op1(OP_NEW_THIS_SLOT, 0), // T.b = 10
        op1(OP_PUSH_VAR, b),
        op1(OP_STORE_VAR, a), // T.a = T.b
        OP_DUP_TOP,
        op1(OP_PUSH_CONST, b),
        OP_PUSH_INDEXEDREF, // [T, &T.b]
        op1(OP_INC_REF | Instruction::SoftFlag, one),
        op1(OP_POP, 1), // T.b = 11
        op1(OP_PUSH_CONST, one),
        op1(OP_PUSH_CONST, gone),
        op1(OP_NEW_THIS_SLOT, 1), // root.gone = 1
        op1(OP_PUSH_CONST, gone),
        op1(OP_DELETE_SLOT, 1), // and removed again
        op1(OP_NEW_TABLE, 1),
        ret(1),
    };
    Value result;
    ASSERT_EQ(attempt(load({&f, &seven}), {}, &result), ThreadReturned);
    ASSERT_EQ(result.type, TypeTable);
    Value field;
    ASSERT_EQ(result.table()->getField("a", &field), 0);
    // a went 7, then 8 by the increment, then was overwritten by b's 10.
    expectInt(field, 10);
    ASSERT_EQ(result.table()->getField("b", &field), 0);
    expectInt(field, 11);
    EXPECT_NE(vm->root->getField("a", &field), 0) << "the call did not leave the scope at the root";
    EXPECT_EQ(global("gone").type, TypeInvalid);
    EXPECT_TRUE(errors().empty());

    TestFunction undefined("undefined");
    int32_t nothing = undefined.constString("nothing");
    undefined.code = {OP_PUSH_NULL, op1(OP_STORE_VAR, nothing), ret(0)};
    TestFunction noReference("noreference");
    int32_t missing = noReference.constString("missing");
    noReference.code = {op1(OP_PUSH_VARREF, missing), ret(1)};
    TestFunction stringReference("stringreference");
    int32_t text = stringReference.constString("text");
    stringReference.code = {op1(OP_PUSH_CONST, text), op1(OP_PUSH_CONST, text), OP_PUSH_INDEXEDREF, ret(1)};
    // These three failures are not cleared in between, so their messages are compared as one list
    // in this order.
    EXPECT_EQ(attempt(load({&undefined}), {}, &result), ErrorGeneral);
    EXPECT_EQ(attempt(load({&noReference}), {}, &result), ErrorGeneral);
    EXPECT_EQ(attempt(load({&stringReference}), {}, &result), ErrorIndexType);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Undefinded variable: nothing", "Can't find var missing",
                                                    "Can't do complex operations on strings."}));
}

// counter reads, increments and stores an upvalue that starts at maker's 5. Calling it after maker
// has returned still gives 6 and then 7, so the value outlives maker's frame.
TEST_F(InterpreterTest, ClosuresKeepTheirUpvaluesAfterTheCallReturns) {
    TestFunction counter("counter");
    counter.upvalues = true;
    int32_t one = counter.constInt(1);
    counter.code = {
        op12(OP_PUSH_UPVAR, 1, 1),  op1(OP_PUSH_CONST, one),   math(MATH_ADD),
        op12(OP_STORE_UPVAR, 1, 1), op12(OP_PUSH_UPVAR, 1, 1), ret(1),
    };
    TestFunction maker("maker");
    maker.locals = 2;
    int32_t five = maker.constInt(5);
    int32_t guid = maker.constString(counter.guid.c_str());
    int32_t name = maker.constString("next");
    // The closure made while maker runs is stored at the root as "next" with create mode 1; maker
    // itself returns nothing.
    maker.code = {op12(OP_SET_LOCAL, five, 1), op1(OP_PUSH_FUNCTION, guid), op12(OP_STORE_ROOT, name, 1),
                  ret(0)};
    FunctionProto* makerProto = load({&maker, &counter});
    Value result;
    ASSERT_EQ(attempt(makerProto, {}, &result), ThreadReturned);
    Value next = global("next");
    ASSERT_EQ(next.type, TypeClosure);
    for (int32_t expected : {6, 7}) {
        // Each call uses a new thread, so the count carried from 6 to 7 can only live in the
        // closure.
        Thread* thread = newThread();
        ASSERT_EQ(thread->call(nullptr, next.closure(), 0, 1), ThreadReturned);
        thread->pop(&result);
        expectInt(result, expected);
    }
    EXPECT_TRUE(errors().empty());
    // A closure made outside any call has no parent to reach.
    EXPECT_EQ(attempt(next.closure()->prototype, {}, &result), ErrorGeneral);
    EXPECT_EQ(messages(), std::vector<std::string>{"Accessing upvar in invalid closure"});

    TestFunction missing("missingguid");
    // No loaded prototype has this guid, so OP_PUSH_FUNCTION fails with ErrorBadCall.
    int32_t unknown = missing.constString("NOSUCHFUNCTIONXX");
    missing.code = {op1(OP_PUSH_FUNCTION, unknown), ret(1)};
    errors().clear();
    EXPECT_EQ(attempt(load({&missing}), {}, &result), ErrorBadCall);
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't find function prototype NOSUCHFUNCTIONXX"});
}

// self returns local 0, its own table. With MethodFlag on the index, the call receives object as
// that table; without it, the closure keeps the root.
TEST_F(InterpreterTest, MethodFlagPassesTheTableAsThis) {
    TestFunction self("self");
    self.code = {op1(OP_PUSH_LOCAL, 0), ret(1)};
    FunctionProto* selfProto = load({&self});
    auto* object = new Table();
    // Stored without the store instruction, so the closure keeps the root as its own table.
    Value method = Value::makeClosure(new FunctionClosure(selfProto, nullptr, vm->root));
    tableSetField(object, "m", &method);
    setGlobal("object", Value::makeTable(object));

    auto caller = [](uint32_t flags) {
        TestFunction f("caller");
        int32_t name = f.constString("object");
        int32_t key = f.constString("m");
        // Indexing object by "m" pushes the closure, and OP_FCALL 0 calls it with no arguments and
        // one result.
        f.code = {op1(OP_PUSH_GLOBAL, name), indexConstant(static_cast<uint32_t>(key), flags),
                  op1(OP_FCALL, 0), ret(1)};
        return f;
    };
    TestFunction asMethod = caller(Instruction::MethodFlag);
    TestFunction asFunction = caller(0);
    Value result;
    ASSERT_EQ(attempt(load({&asMethod}), {}, &result), ThreadReturned);
    ASSERT_EQ(result.type, TypeTable);
    EXPECT_EQ(result.table(), object);
    ASSERT_EQ(attempt(load({&asFunction}), {}, &result), ThreadReturned);
    ASSERT_EQ(result.type, TypeTable);
    EXPECT_EQ(result.table(), vm->root);
}

// OP_CALL drops gives' 99, so statement returns the 1 pushed before the call. OP_FCALL expects one
// result and pads givesNothing's empty return with null. Both runs must unwind the shared thread
// to depth 0.
TEST_F(InterpreterTest, ReturnsArePaddedOrTrimmedToWhatTheCallerWants) {
    TestFunction gives("gives");
    int32_t ninetyNine = gives.constInt(99);
    gives.code = {op1(OP_PUSH_CONST, ninetyNine), ret(1)};
    TestFunction givesNothing("givesnothing");
    givesNothing.code = {ret(0)};

    TestFunction statement("statement");
    int32_t one = statement.constInt(1);
    int32_t givesGuid = statement.constString(gives.guid.c_str());
    statement.code = {op1(OP_PUSH_CONST, one), op1(OP_PUSH_FUNCTION, givesGuid), op1(OP_CALL, 0), ret(1)};
    TestFunction expression("expression");
    int32_t nothingGuid = expression.constString(givesNothing.guid.c_str());
    expression.code = {op1(OP_PUSH_FUNCTION, nothingGuid), op1(OP_FCALL, 0), ret(1)};

    FunctionProto* statementProto = load({&statement, &gives, &givesNothing});
    // expression is loaded alone and still finds givesNothing, which came in with the earlier
    // load.
    FunctionProto* expressionProto = load({&expression});
    Thread* thread = newThread();
    Value result;
    EXPECT_EQ(callFunction(statementProto, {}, &result, thread), ThreadReturned);
    expectInt(result, 1);
    EXPECT_EQ(callFunction(expressionProto, {}, &result, thread), ThreadReturned);
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(thread->depth(), 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(InterpreterTest, BreakpointStopsAndResumesAfterIt) {
    struct Seen {
        std::string source;
        int32_t line;
        std::string function;
    };
    // Statics, because the hook lambda captures nothing and must still record calls and read the
    // switch.
    static std::vector<Seen> seen;
    static bool stop;
    seen.clear();
    stop = true;
    // Returning true pauses the thread at the breakpoint; returning false lets it run on.
    breakpointHook = [](Thread*, const char* source, int32_t line, const char* function) {
        seen.push_back({source != nullptr ? source : "", line, function != nullptr ? function : ""});
        return stop;
    };
    TestFunction f("paused");
    int32_t one = f.constInt(1);
    int32_t before = f.constString("before");
    int32_t after = f.constString("after");
    f.code = {op1(OP_PUSH_CONST, one), op12(OP_STORE_ROOT, before, 1), OP_BREAKPOINT,
              op1(OP_PUSH_CONST, one), op12(OP_STORE_ROOT, after, 1),  ret(0)};
    f.lines = {{3, 0, 2}, {4, 2, 3}, {5, 3, 5}};
    FunctionProto* prototype = load({&f});
    Thread* thread = newThread();
    // Execution stops after before is stored and before after is stored.
    EXPECT_EQ(callFunction(prototype, {}, nullptr, thread), ThreadBreakpoint);
    EXPECT_EQ(thread->status, ThreadBreakpoint);
    expectInt(global("before"), 1);
    EXPECT_EQ(global("after").type, TypeInvalid);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].source, "test.sp");
    EXPECT_EQ(seen[0].line, 4);
    EXPECT_EQ(seen[0].function, "paused");

    // run resumes after the breakpoint word, finishes the function and does not call the hook
    // again.
    EXPECT_EQ(thread->run(0), ThreadFinished);
    expectInt(global("after"), 1);
    EXPECT_EQ(seen.size(), 1u) << "resuming does not run the breakpoint again";

    // A declined breakpoint still calls the hook, which makes the second entry, but execution does
    // not stop.
    stop = false;
    EXPECT_EQ(callFunction(prototype, {}, nullptr, thread), ThreadReturned)
        << "a declined breakpoint does nothing";
    EXPECT_EQ(seen.size(), 2u);
    // The fixture's application log is checked here, not the errors() list.
    EXPECT_TRUE(app.errors.empty());
}

TEST_F(InterpreterTest, TableValueWithoutATableActsAsNull) {
    // Only a native can make such a value.
    vm->registerNative("hollow", 0, 0, [](Thread* thread, int32_t) -> int32_t {
        // The table value holds a null pointer; the return of 1 counts the one value pushed.
        return thread != nullptr && thread->pushValue(Value::makeTable(nullptr)) ? 1 : 0;
    });
    struct Case {
        const char* name;
        std::vector<uint32_t> after; // run with the hollow table on top of the stack
        int32_t code;
        const char* message;
    };
    // Constant 0 is the key "x", constant 1 the int 5.
    const Case cases[] = {
        {"index", {indexConstant(0), ret(1)}, ErrorIndexType, "Indexing non-indexable 'null'"},
        {"soft index", {indexConstant(0, Instruction::SoftFlag), ret(1)}, ThreadReturned, nullptr},
        {"iterate", {iterate(OP_ITERATE, 1, 1), ret(1), ret(0)}, ThreadReturned, nullptr},
        {"store",
         {op1(OP_PUSH_CONST, 0), op1(OP_STORE_INDEXED, 0), ret(0)},
         ErrorIndexType,
         "Indexing non-indexable object."},
        {"new slot",
         {op1(OP_PUSH_CONST, 1), op1(OP_NEW_SLOT, 0), ret(0)},
         ErrorIndexType,
         "Adding index non-indexable object."},
        {"table end", {op1(OP_NEW_TABLE, 1), op1(OP_POP, 1), ret(0)}, ThreadReturned, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors().clear();
        TestFunction f("hollowuser");
        f.locals = 2;
        // Added first so that they get constant indexes 0 and 1, which the case code relies on;
        // "hollow" comes third.
        f.constString("x");
        f.constInt(5);
        // The store takes its value from beneath the table.
        if (c.name == std::string("store")) f.code.push_back(op1(OP_PUSH_CONST, 1));
        f.code.push_back(op1(OP_PUSH_VAR, f.constString("hollow")));
        f.code.push_back(op1(OP_FCALL, 0));
        f.code.insert(f.code.end(), c.after.begin(), c.after.end());
        Value result;
        EXPECT_EQ(attempt(load({&f}), {}, &result), c.code);
        if (c.message != nullptr) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(errors().empty());
        }
    }
}

// Each word stands alone as a whole function. The call fails with ErrorGeneral, and the opcode's
// number and name go to the application's fatal log, not to errors().
TEST_F(InterpreterTest, OpcodesNoUnitHoldsGoThroughTheFatalPath) {
    for (uint32_t word : {uint32_t{OP_CLONE}, uint32_t{OP_LAND}, uint32_t{60}}) {
        TestFunction f("damaged");
        f.code = {word};
        Value result;
        EXPECT_EQ(attempt(load({&f}), {}, &result), ErrorGeneral);
    }
    EXPECT_EQ(app.fatals,
              (std::vector<std::string>{"Unknown opcode: 52 (OP_CLONE)", "Unknown opcode: 18 (OP_LAND)",
                                        "Unknown opcode: 60 (OP_UNKNOWN)"}));
}

} // namespace
