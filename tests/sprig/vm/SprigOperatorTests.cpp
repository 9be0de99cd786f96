// The operators: every pair of operand kinds through arithmetic and comparisons, the literal
// cases of each rule of _doMath and doUpdate (strings, points, 'in', logical operators, zero
// divisors, the 32-bit edges), the interpreter's fast paths agreeing with the slow ones, and a
// table's "_tostring" run in the middle of a concatenation that moves the destination.
#include "SprigVMTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativePtr.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigThreadMath.h"

#include "engine/foundation/PuxString.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Sprig;
using namespace Asm;

namespace {

// The smallest 32-bit int, used for the wrap-around cases of division, modulo, subtraction, shifts
// and negation below.
constexpr int32_t OperatorIntMin = std::numeric_limits<int32_t>::min();

// Each test gets one thread from the base VM fixture. The helpers below run _doMath and doUpdate
// directly on that thread and read back what the VM reported.
class OperatorTest : public SprigVMTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, before newThread is asked for the thread that every test here
        // uses.
        SprigVMTest::SetUp();
        thread = newThread();
    }

    // _doMath on copies of the operands: its code, the result in *out (invalid on failure) and
    // the one message reported, if any.
    int32_t compute(const Value& left, int32_t operation, const Value& right, Value* out) {
        // Clearing the errors first lets message() see only this call's reports. Clearing the VM's
        // last error afterwards keeps one failed case from carrying into the next.
        errors().clear();
        *out = invalidValue;
        // The result goes to a local, so *out stays invalidValue unless the code is 0. A failed
        // call can then never look like a valid result.
        Value result = invalidValue;
        int32_t code = thread->_doMath(&result, &left, operation, &right);
        if (code == 0) *out = result;
        vm->clearLastError();
        return code;
    }

    // doUpdate on a copy of the destination, which receives the outcome.
    int32_t update(Value* destination, int32_t operation, const Value& operand) {
        // The same clearing is done as in compute. Unlike compute, the destination is written in
        // place, so a test can check that a failure left it untouched.
        errors().clear();
        int32_t code = thread->doUpdate(destination, operation, &operand);
        vm->clearLastError();
        return code;
    }

    std::string message() const { return errors().size() == 1 ? errors().front().message : "<none>"; }

    // A table whose "_tostring" returns the text, or makes the table text of a failed call.
    Table* tableWithText(const char* text) {
        TestFunction f("tostring");
        // The method only pushes the constant text and returns it, so it yields exactly the string
        // given.
        f.code = {op1(OP_PUSH_CONST, f.constString(text)), ret(1)};
        Table* table = new Table();
        // The closure is built with the same table that then stores it under "_tostring" as its
        // last argument.
        Value method = Value::makeClosure(new FunctionClosure(load({&f}), nullptr, table));
        tableSetField(table, "_tostring", &method);
        return table;
    }

    Thread* thread = nullptr;
};

// Compares by tag and then payload. Floats are compared by value, so 0.0 equals -0.0 and any two
// NaNs match, even though NaN never equals itself under ==.
bool sameValue(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    if (a.type == TypeFloat) {
        return a.floatValue() == b.floatValue() || (std::isnan(a.floatValue()) && std::isnan(b.floatValue()));
    }
    // Every other kind, points included, matches only when its raw payload is identical.
    return a.payload == b.payload;
}

// Readable text of a value for failure traces. Kinds without a case show only their type name.
std::string operatorShow(const Value& value) {
    switch (value.type) {
    case TypeInt:
        return "int " + std::to_string(value.intValue());
    case TypeFloat:
        return "float " + std::to_string(value.floatValue());
    case TypePoint:
        return "point " + std::to_string(value.x()) + "," + std::to_string(value.y());
    case TypeString:
        // A null text prints as empty quotes instead of being passed to std::string.
        return std::string("string \"") + (valueText(value) != nullptr ? valueText(value) : "") + "\"";
    default:
        return typeName(&value);
    }
}

TEST_F(OperatorTest, EveryPairOfKindsThroughArithmeticAndComparison) {
    // The reference kind points at this local, so it has to outlive the kinds array built below.
    Value slot = Value::makeInt(1);
    TestFunction f("sample");
    f.code = {ret(0)};
    // A real closure and native pointer are built so that those kinds carry live objects, not
    // empty payloads.
    auto* closure = new FunctionClosure(load({&f}), nullptr, nullptr);
    auto* pointer = new NativePtr(PuxNew<PuxString>("engine"));
    // One value per kind, in the same order as the rows and columns of the expected matrix.
    const Value kinds[] = {
        Value::makeNull(),
        Value::makeInt(6),
        Value::makeFloat(1.5f),
        Value::makePoint(1.0f, 2.0f),
        string("s"),
        Value::makeArray(new Array(1)),
        Value::makeTable(new Table()),
        Value::makeClosure(closure),
        Value::makePointer(pointer),
        Value::makeNative(3),
        Value::makeReference(&slot),
        invalidValue,
    };
    constexpr int KindCount = 12;
    // Ties the kind count to the array, so adding a kind without extending the matrix fails to
    // compile.
    static_assert(std::size(kinds) == KindCount);
    // Result tags by left kind (rows) and right kind (columns); 2 and 3 name the two type errors.
    // The same matrix holds for '-', '*' and the four comparisons.
    constexpr int I = TypeInt, F = TypeFloat, P = TypePoint;
    // The rules the matrix encodes: null acts as a number next to int and float; ints widen to
    // float; a point takes a number or a point only on its right; and two values of the same other
    // kind give error 2 instead of 3.
    const int expected[KindCount][KindCount] = {
        //        null int float point str arr tab clo ptr nat ref (nat)
        /* null */ {2, I, F, 3, 3, 3, 3, 3, 3, 3, 3, 3},
        /* int  */ {I, I, F, 3, 3, 3, 3, 3, 3, 3, 3, 3},
        /* flt  */ {F, F, F, 3, 3, 3, 3, 3, 3, 3, 3, 3},
        /* pnt  */ {3, P, P, P, 3, 3, 3, 3, 3, 3, 3, 3},
        /* str  */ {3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3},
        /* arr  */ {3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3},
        /* tab  */ {3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3},
        /* clo  */ {3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3},
        /* ptr  */ {3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3},
        /* nat  */ {3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3},
        /* ref  */ {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3},
        /* (nat)*/ {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2},
    };
    struct Operator {
        int32_t code;
        const char* text;
    };
    // These are the seven operators the single matrix is checked against. Division and modulo are
    // left out because they add zero-divisor rules.
    const Operator operators[] = {{MATH_ADD, "+"}, {MATH_SUB, "-"}, {MATH_MUL, "*"}, {MATH_LT, "<"},
                                  {MATH_GT, ">"},  {MATH_LE, "<="}, {MATH_GE, ">="}};
    for (const Operator& op : operators) {
        for (int l = 0; l < KindCount; l++) {
            for (int r = 0; r < KindCount; r++) {
                const Value& left = kinds[l];
                const Value& right = kinds[r];
                // The trace names the operator and both kinds, so a failing cell among the 7 x 12
                // x 12 cases can be found.
                SCOPED_TRACE(std::string(op.text) + " " + typeName(&left) + " " + typeName(&right));
                int want = expected[l][r];
                // A string on the left of '+' concatenates these kinds.
                if (op.code == MATH_ADD && left.type == TypeString && r <= 6) want = TypeString;
                Value result;
                int32_t code = compute(left, op.code, right, &result);
                if (want == 2 || want == 3) {
                    EXPECT_EQ(code, ErrorOperands);
                    // The expected message is "op between 'left' and 'right' (n)", where n is the
                    // error number from the matrix cell.
                    EXPECT_EQ(message(), std::string(op.text) + " between '" + typeName(&left) + "' and '" +
                                             typeName(&right) + "' (" + std::to_string(want) + ")");
                } else {
                    // The reported message is streamed on failure, so an unexpected error shows
                    // its own text.
                    EXPECT_EQ(code, 0) << message();
                    // On success only the result's tag is checked here; values are checked case by
                    // case in the next test.
                    EXPECT_EQ(result.type, want) << operatorShow(result);
                }
            }
        }
    }
}

TEST_F(OperatorTest, ExpressionOperatorsOnValues) {
    // A table with one own field and one field reachable only through its delegate, so 'in' can be
    // shown to find both.
    Table* table = new Table();
    Table* delegate = new Table();
    table->delegate = delegate;
    Value one = Value::makeInt(1);
    tableSetField(table, "own", &one);
    tableSetField(delegate, "inherited", &one);
    // Array [3.0f, null]: int 3 is found in it, matching the float element, and null is found too.
    Array* array = new Array(0);
    Value three = Value::makeFloat(3.0f);
    Value nullValue = Value::makeNull();
    array->append(&three);
    array->append(&nullValue);
    const Value tableValue = Value::makeTable(table);
    const Value arrayValue = Value::makeArray(array);
    // A second empty table, so equality can be shown to compare identity, not contents.
    const Value otherTable = Value::makeTable(new Table());
    const Value null = Value::makeNull();
    // The invalid value, which the cases show is not equal even to itself.
    const Value nat = invalidValue;

    // One row: operands, operation, and either the expected value or, when error is non-null, the
    // exact message. expected is ignored in that case.
    struct Case {
        Value left;
        int32_t operation;
        Value right;
        Value expected;
        const char* error;
    };
    // Short names for the constructors, to keep the case rows on one line each.
    const auto i = Value::makeInt;
    const auto f = Value::makeFloat;
    const auto p = Value::makePoint;
    // Worked examples from these rows. 65536 * 65536 is 2^32 and wraps to 0. 1 << 33 gives 2, and
    // -1 >> 40 stays -1. f(7.9) % 3 truncates 7.9 to 7, giving int 1. f(2.9) << f(1.5) is 2 << 1 =
    // 4. A comparison returns 1 or 0 in the wider operand's kind, so 1 < 2.0f gives 1.0f. Points
    // compare coordinate by coordinate: (1,2) < (2,1) gives (1,0).
    const Case cases[] = {
        // Integer arithmetic wraps in 32 bits and divides toward zero.
        {i(7), MATH_DIV, i(2), i(3), nullptr},
        {i(-7), MATH_DIV, i(2), i(-3), nullptr},
        {i(-7), MATH_MOD, i(2), i(-1), nullptr},
        {i(7), MATH_MOD, i(-2), i(1), nullptr},
        {i(OperatorIntMin), MATH_DIV, i(-1), i(OperatorIntMin), nullptr},
        {i(OperatorIntMin), MATH_MOD, i(-1), i(0), nullptr},
        {i(OperatorIntMin), MATH_SUB, i(1), i(2147483647), nullptr},
        {i(65536), MATH_MUL, i(65536), i(0), nullptr},
        {i(7), MATH_DIV, f(2.0f), f(3.5f), nullptr},
        {f(7.0f), MATH_DIV, i(2), f(3.5f), nullptr},
        {i(1), MATH_ADD, null, i(1), nullptr},
        {null, MATH_SUB, i(4), i(-4), nullptr},
        {null, MATH_MUL, f(2.0f), f(0.0f), nullptr},
        {f(2.5f), MATH_ADD, null, f(2.5f), nullptr},
        {null, MATH_ADD, null, invalidValue, "+ between 'null' and 'null' (2)"},
        // Division and modulo by zero; the modulo test comes before the type test.
        {i(5), MATH_DIV, i(0), invalidValue, "Divide by zero"},
        {i(5), MATH_DIV, f(0.0f), invalidValue, "Divide by zero"},
        {i(5), MATH_DIV, f(-0.0f), invalidValue, "Divide by zero"},
        {i(5), MATH_DIV, null, invalidValue, "Divide by zero"},
        {string("s"), MATH_DIV, null, invalidValue, "Divide by zero"},
        {p(1, 2), MATH_DIV, p(0, 5), invalidValue, "Divide by zero"},
        {f(5.0f), MATH_DIV, f(0.25f), f(20.0f), nullptr},
        {i(5), MATH_MOD, i(0), invalidValue, "Mod by zero"},
        {i(5), MATH_MOD, f(0.5f), invalidValue, "Mod by zero"},
        {string("s"), MATH_MOD, null, invalidValue, "Mod by zero"},
        {string("s"), MATH_MOD, i(2), invalidValue, "unknown between 'string' and 'int' (4)"},
        {f(7.9f), MATH_MOD, i(3), i(1), nullptr},
        {f(1e30f), MATH_MOD, i(10), i(7), nullptr},
        {null, MATH_MOD, i(3), i(0), nullptr},
        // Shifts and bitwise operators on truncated operands.
        {i(1), MATH_SHL, i(33), i(2), nullptr},
        {i(-8), MATH_SHR, i(1), i(-4), nullptr},
        {i(-1), MATH_SHR, i(40), i(-1), nullptr},
        {i(1), MATH_SHL, i(31), i(OperatorIntMin), nullptr},
        {f(2.9f), MATH_SHL, f(1.5f), i(4), nullptr},
        {i(12), MATH_AND, i(10), i(8), nullptr},
        {i(12), MATH_OR, null, i(12), nullptr},
        {p(1, 2), MATH_OR, i(1), invalidValue, "unknown between 'point' and 'int' (4)"},
        {i(1), MATH_SHL, string("s"), invalidValue, "unknown between 'int' and 'string' (4)"},
        // Comparisons.
        {i(1), MATH_LT, i(2), i(1), nullptr},
        {i(1), MATH_LT, f(2.0f), f(1.0f), nullptr},
        {null, MATH_LT, i(1), i(1), nullptr},
        {null, MATH_GE, f(-0.5f), f(1.0f), nullptr},
        {f(2.0f), MATH_LE, f(2.0f), f(1.0f), nullptr},
        {f(std::numeric_limits<float>::quiet_NaN()), MATH_LT, i(1), f(0.0f), nullptr},
        {p(1, 2), MATH_LT, p(2, 1), p(1, 0), nullptr},
        {p(1, 2), MATH_GE, i(2), p(0, 1), nullptr},
        {i(2), MATH_GT, p(1, 1), invalidValue, "> between 'int' and 'point' (3)"},
        {string("a"), MATH_LT, string("b"), invalidValue, "< between 'string' and 'string' (2)"},
        // Equality never fails.
        {f(0.1f + 0.2f), MATH_EQ, f(0.3f), i(1), nullptr},
        {i(1), MATH_EQ, f(1.0f), i(1), nullptr},
        {string("same"), MATH_EQ, string("same"), i(1), nullptr},
        {tableValue, MATH_EQ, otherTable, i(0), nullptr},
        {tableValue, MATH_NE, otherTable, i(1), nullptr},
        {null, MATH_EQ, i(0), i(0), nullptr},
        {nat, MATH_EQ, nat, i(0), nullptr},
        // Points.
        {p(1, 2), MATH_ADD, i(3), p(4, 5), nullptr},
        {p(6, 8), MATH_DIV, p(2, 4), p(3, 2), nullptr},
        {p(1, 2), MATH_MUL, f(0.5f), p(0.5f, 1), nullptr},
        {p(1, 2), MATH_SUB, p(1, 1), p(0, 1), nullptr},
        {i(3), MATH_ADD, p(1, 2), invalidValue, "+ between 'int' and 'point' (3)"},
        {null, MATH_ADD, p(1, 2), invalidValue, "+ between 'null' and 'point' (3)"},
        {p(1, 2), MATH_ADD, null, invalidValue, "+ between 'point' and 'null' (3)"},
        // Concatenation texts.
        {string("a"), MATH_ADD, i(1), string("a1"), nullptr},
        {string("a"), MATH_ADD, i(-12), string("a-12"), nullptr},
        {string("a"), MATH_ADD, f(1.5f), string("a1.5"), nullptr},
        {string("a"), MATH_ADD, f(1e20f), string("a1e+20"), nullptr},
        {string("a"), MATH_ADD, null, string("a(null)"), nullptr},
        {string("a"), MATH_ADD, p(1.5f, -2), string("a(1.5,-2)"), nullptr},
        {string("a"), MATH_ADD, arrayValue, string("a(array)"), nullptr},
        {string("a"), MATH_ADD, tableValue, string("a((table))"), nullptr},
        {string("a"), MATH_ADD, string(""), string("a"), nullptr},
        {Value{TypeString, 0}, MATH_ADD, string("b"), string("b"), nullptr},
        {string("a"), MATH_ADD, Value::makeNative(1), invalidValue, "+ between 'string' and 'native' (3)"},
        {i(1), MATH_ADD, string("a"), invalidValue, "+ between 'int' and 'string' (3)"},
        // Membership.
        {string("ell"), MATH_IN, string("hello"), i(1), nullptr},
        {string("hello"), MATH_IN, string("ell"), i(0), nullptr},
        {string(""), MATH_IN, string("hello"), i(1), nullptr},
        {string("a"), MATH_IN, Value{TypeString, 0}, i(0), nullptr},
        {i(1), MATH_IN, string("1"), invalidValue, "Using 'in' on non-table or array."},
        {string("own"), MATH_IN, tableValue, i(1), nullptr},
        {string("inherited"), MATH_IN, tableValue, i(1), nullptr},
        {string("missing"), MATH_IN, tableValue, i(0), nullptr},
        {i(1), MATH_IN, tableValue, invalidValue, "Indexing table with non-string."},
        {i(3), MATH_IN, arrayValue, i(1), nullptr},
        {null, MATH_IN, arrayValue, i(1), nullptr},
        {i(4), MATH_IN, arrayValue, i(0), nullptr},
        {i(1), MATH_IN, null, i(0), nullptr},
        {string("a"), MATH_IN, i(1), invalidValue, "Using 'in' on non-table or array."},
        {string("a"), MATH_IN, p(1, 1), invalidValue, "Using 'in' on non-table or array."},
        // Logical operators on truncated operands.
        {i(2), MATH_LAND, i(3), i(1), nullptr},
        {f(0.5f), MATH_LAND, i(1), i(0), nullptr},
        {tableValue, MATH_LAND, string("s"), i(1), nullptr},
        {null, MATH_LOR, i(0), i(0), nullptr},
        {null, MATH_LOR, f(-1.0f), i(1), nullptr},
        {Value{TypeTable, 0}, MATH_LOR, null, i(0), nullptr},
        // Unknown operation codes.
        {i(1), 55, i(1), invalidValue, "Bad math op 55"},
        {i(1), 17, i(1), invalidValue, "Bad math op 17"},
    };
    for (const Case& c : cases) {
        // The trace shows both operands and the operation code for the failing row.
        SCOPED_TRACE(operatorShow(c.left) + " op " + std::to_string(c.operation) + " " +
                     operatorShow(c.right));
        Value result;
        // Each row runs on fresh copies through compute, so no row sees another's state or errors.
        int32_t code = compute(c.left, c.operation, c.right, &result);
        if (c.error == nullptr) {
            EXPECT_EQ(code, 0) << message();
            EXPECT_TRUE(sameValue(result, c.expected))
                << operatorShow(result) << " wanted " << operatorShow(c.expected);
        } else {
            // The expected code is chosen from the row: operation codes 55 and 17 give
            // ErrorBadCall, messages starting "Indexing" give ErrorIndexType, and every other
            // error gives ErrorOperands.
            EXPECT_EQ(code, c.operation == 55 || c.operation == 17         ? ErrorBadCall
                            : std::string(c.error).starts_with("Indexing") ? ErrorIndexType
                                                                           : ErrorOperands);
            EXPECT_EQ(message(), c.error);
        }
    }
    // Null result or operand pointers are reported instead of used. Each of the two calls adds one
    // "_doMath null values." message, so two are expected.
    Value result;
    errors().clear();
    EXPECT_EQ(thread->_doMath(nullptr, &one, MATH_ADD, &one), ErrorBadCall);
    EXPECT_EQ(thread->_doMath(&result, &one, MATH_ADD, nullptr), ErrorBadCall);
    EXPECT_EQ(messages(), (std::vector<std::string>{"_doMath null values.", "_doMath null values."}));
}

TEST_F(OperatorTest, TableTextInConcatenation) {
    Value result;
    // The table's "_tostring" text replaces the table's own text, so "x" + table gives "xT".
    ASSERT_EQ(compute(string("x"), MATH_ADD, Value::makeTable(tableWithText("T")), &result), 0);
    expectString(result, "xT");
    // A "_tostring" that gives no string leaves the table's own text.
    TestFunction number("tonumber");
    number.code = {op1(OP_PUSH_CONST, number.constInt(4)), ret(1)};
    Table* table = new Table();
    // This method returns int 4, which is not a string, so the concatenation falls back to
    // "(table)" and gives "x((table))".
    Value method = Value::makeClosure(new FunctionClosure(load({&number}), nullptr, table));
    tableSetField(table, "_tostring", &method);
    ASSERT_EQ(compute(string("x"), MATH_ADD, Value::makeTable(table), &result), 0);
    expectString(result, "x((table))");
    // The operator may write its result over its left operand.
    Value text = string("y");
    // Result, left and right all alias one value, and "y" + "y" still gives "yy".
    ASSERT_EQ(thread->_doMath(&text, &text, MATH_ADD, &text), 0);
    expectString(text, "yy");
}

TEST_F(OperatorTest, UnaryOperators) {
    // One unary row: the OP_ code, the operand, and either the expected value or the exact
    // message.
    struct Case {
        int32_t operation;
        Value operand;
        Value expected;
        const char* error;
    };
    const auto i = Value::makeInt;
    const auto f = Value::makeFloat;
    const Value table = Value::makeTable(new Table());
    // Worked values: ~5 is -6. ~ of 2.5f truncates to 2 and gives -3, kept as float. ~null is ~0 =
    // -1. Negating the int minimum wraps to itself. A float counts as true only when its
    // truncation is nonzero, so !0.5f gives 1.
    const Case cases[] = {
        {OP_UNOT, i(0), i(1), nullptr},
        {OP_UNOT, i(3), i(0), nullptr},
        {OP_UNOT, f(0.5f), i(1), nullptr},
        {OP_UNOT, f(-1.5f), i(0), nullptr},
        {OP_UNOT, Value::makeNull(), i(1), nullptr},
        {OP_UNOT, string(""), i(0), nullptr},
        {OP_UNOT, table, i(0), nullptr},
        {OP_UNOT, Value::makePoint(0, 0), invalidValue, "\x0e between 'int' and 'point'"},
        {OP_UNOT, invalidValue, invalidValue, "\x0e between 'int' and '(nat)'"},
        {OP_UMINUS, i(5), i(-5), nullptr},
        {OP_UMINUS, i(OperatorIntMin), i(OperatorIntMin), nullptr},
        {OP_UMINUS, f(1.5f), f(-1.5f), nullptr},
        {OP_UMINUS, Value::makeNull(), Value::makeNull(), nullptr},
        {OP_UMINUS, string("s"), invalidValue, "- string"},
        {OP_UMINUS, Value::makePoint(1, 1), invalidValue, "- point"},
        {OP_UONECOMP, i(5), i(-6), nullptr},
        {OP_UONECOMP, f(2.5f), f(-3.0f), nullptr},
        {OP_UONECOMP, Value::makeNull(), i(-1), nullptr},
        {OP_UONECOMP, table, invalidValue, "- table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + " " + operatorShow(c.operand));
        // Starting from null lets a failure be seen: the destination must still be null
        // afterwards.
        Value destination = Value::makeNull();
        int32_t code = update(&destination, c.operation, c.operand);
        if (c.error == nullptr) {
            EXPECT_EQ(code, 0) << message();
            EXPECT_TRUE(sameValue(destination, c.expected)) << operatorShow(destination);
        } else {
            EXPECT_EQ(code, ErrorOperands);
            EXPECT_EQ(message(), c.error);
            // The destination is checked even on error, since doUpdate writes in place.
            EXPECT_TRUE(destination.isNull()) << "a failed operator leaves its destination alone";
        }
    }
}

TEST_F(OperatorTest, CompoundAssignmentByKinds) {
    // '-' (no concatenation) by destination kind (rows) and operand kind (columns): the tag of
    // the result, or 0 for the error "%c between '%s' and '%s'".
    const Value kinds[] = {Value::makeNull(),      Value::makeInt(6), Value::makeFloat(1.5f),
                           Value::makePoint(1, 2), string("s"),       invalidValue};
    constexpr int KindCount = 6;
    constexpr int I = TypeInt, F = TypeFloat, P = TypePoint;
    // Unlike _doMath, null -= null succeeds here and gives a float, and null -= 6 gives an int. A
    // point accepts only another point, where _doMath also takes a number on the right.
    const int expected[KindCount][KindCount] = {
        //          null int float point str (nat)
        /* null  */ {F, I, F, 0, 0, 0},
        /* int   */ {F, I, F, 0, 0, 0},
        /* float */ {F, F, F, 0, 0, 0},
        /* point */ {0, 0, 0, P, 0, 0},
        /* str   */ {0, 0, 0, 0, 0, 0},
        /* (nat) */ {0, 0, 0, 0, 0, 0},
    };
    for (int d = 0; d < KindCount; d++) {
        for (int o = 0; o < KindCount; o++) {
            SCOPED_TRACE(std::string(typeName(&kinds[d])) + " -= " + typeName(&kinds[o]));
            Value destination = kinds[d];
            // doUpdate takes the operator as its character, '-', not as a MATH_ code.
            int32_t code = update(&destination, '-', kinds[o]);
            if (expected[d][o] != 0) {
                EXPECT_EQ(code, 0) << message();
                EXPECT_EQ(destination.type, expected[d][o]);
                continue;
            }
            EXPECT_EQ(code, ErrorOperands);
            // A null destination is read as the kind it would have taken.
            Value shown = kinds[d].isNull() ? Value::makeInt(0) : kinds[d];
            EXPECT_EQ(message(),
                      std::string("- between '") + typeName(&shown) + "' and '" + typeName(&kinds[o]) + "'");
            // Besides the error code, the destination must keep its original kind and value.
            EXPECT_TRUE(sameValue(destination, kinds[d]))
                << "a failed update leaves the destination as it was";
        }
    }
}

TEST_F(OperatorTest, CompoundAssignmentOnValues) {
    struct Case {
        // Like the unary row, but with the starting destination, which a failure must leave
        // unchanged.
        Value destination;
        int32_t operation;
        Value operand;
        Value expected;
        const char* error;
    };
    const auto i = Value::makeInt;
    const auto f = Value::makeFloat;
    const auto p = Value::makePoint;
    const Value null = Value::makeNull();
    const Value plainTable = Value::makeTable(new Table());
    // Contrasts with _doMath: int max + 1 wraps to int min. 5 / -0.0f gives -infinity instead of
    // an error, and 5 / null gives +infinity. string + int fails here but concatenates in _doMath.
    // f(6.5) & 3 truncates to 6 & 3 = 2. null += string reports 'int', the kind a null destination
    // is read as.
    const Case cases[] = {
        {i(5), '+', i(2), i(7), nullptr},
        {i(2147483647), '+', i(1), i(OperatorIntMin), nullptr},
        {i(OperatorIntMin), '-', i(1), i(2147483647), nullptr},
        {i(-7), '/', i(2), i(-3), nullptr},
        {i(-7), '%', i(2), i(-1), nullptr},
        {i(OperatorIntMin), '/', i(-1), i(OperatorIntMin), nullptr},
        {i(OperatorIntMin), '%', i(-1), i(0), nullptr},
        {i(12), '&', i(10), i(8), nullptr},
        {i(12), '|', i(3), i(15), nullptr},
        {i(2), '^', i(3), invalidValue, "^ between 'int' and 'int'"},
        {i(2), '<', f(3), invalidValue, "< between 'int' and 'float'"},
        // Division and modulo by zero leave the destination unchanged.
        {i(5), '/', i(0), invalidValue, "Divide by zero"},
        {i(5), '%', i(0), invalidValue, "Mod by zero"},
        {f(5), '%', f(0.5f), invalidValue, "Mod by zero"},
        {i(5), '%', null, invalidValue, "Mod by zero"},
        {null, '/', i(0), invalidValue, "Divide by zero"},
        // A float division by zero is IEEE-754.
        {f(5), '/', i(0), f(std::numeric_limits<float>::infinity()), nullptr},
        {i(5), '/', f(-0.0f), f(-std::numeric_limits<float>::infinity()), nullptr},
        {i(5), '/', null, f(std::numeric_limits<float>::infinity()), nullptr},
        // Floats and null.
        {i(1), '+', f(0.5f), f(1.5f), nullptr},
        {i(4), '+', null, f(4.0f), nullptr},
        {f(2.5f), '*', i(2), f(5.0f), nullptr},
        {f(7.9f), '%', i(3), i(1), nullptr},
        {f(6.5f), '&', i(3), i(2), nullptr},
        {i(6), '|', null, i(6), nullptr},
        {null, '+', i(3), i(3), nullptr},
        {null, '-', f(1.5f), f(-1.5f), nullptr},
        {f(1), '^', i(1), invalidValue, "^ between 'float' and 'int'"},
        // Strings: only strings, tables and points are appended, and only with '+'.
        {string("a"), '+', string("b"), string("ab"), nullptr},
        {string("a"), '+', p(1, 2.5f), string("a(1,2.5)"), nullptr},
        {string("a"), '+', plainTable, string("a((table))"), nullptr},
        {string("a"), '+', i(1), invalidValue, "+ between 'string' and 'int'"},
        {string("a"), '+', null, invalidValue, "+ between 'string' and 'null'"},
        {string("a"), '-', string("a"), invalidValue, "- between 'string' and 'string'"},
        {null, '+', string("a"), invalidValue, "+ between 'int' and 'string'"},
        {i(1), '+', string("a"), invalidValue, "+ between 'int' and 'string'"},
        // Points act coordinate by coordinate with points only.
        {p(6, 8), '/', p(2, 4), p(3, 2), nullptr},
        {p(1, 2), '+', p(1, 1), p(2, 3), nullptr},
        {p(1, 2), '*', p(3, 0), p(3, 0), nullptr},
        {p(1, 2), '-', p(1, 2), p(0, 0), nullptr},
        {p(1, 2), '*', i(2), invalidValue, "* between 'point' and 'int'"},
        {p(1, 2), '%', p(1, 1), invalidValue, "% between 'point' and 'point'"},
    };
    for (const Case& c : cases) {
        // The trace rebuilds the compound operator as text, such as "int 5 += int 2".
        SCOPED_TRACE(operatorShow(c.destination) + " " + static_cast<char>(c.operation) + "= " +
                     operatorShow(c.operand));
        Value destination = c.destination;
        int32_t code = update(&destination, c.operation, c.operand);
        if (c.error == nullptr) {
            EXPECT_EQ(code, 0) << message();
            EXPECT_TRUE(sameValue(destination, c.expected)) << operatorShow(destination);
        } else {
            EXPECT_EQ(code, ErrorOperands);
            EXPECT_EQ(message(), c.error);
            // A failed update must leave the destination exactly as the row started it.
            EXPECT_TRUE(sameValue(destination, c.destination)) << operatorShow(destination);
        }
    }
    Value destination = string("x");
    // The table's "_tostring" text is appended in place: "x" becomes "xT".
    ASSERT_EQ(update(&destination, '+', Value::makeTable(tableWithText("T"))), 0);
    expectString(destination, "xT");
    // A null destination pointer gives ErrorBadCall instead of being written.
    EXPECT_EQ(thread->doUpdate(nullptr, '+', &destination), ErrorBadCall);
    Value updated = invalidValue;
    // updateValue writes both the destination and the separate updated copy. Here the destination
    // is also the operand, so "xT" + "xT" gives "xTxT" in both.
    ASSERT_EQ(updateValue(thread, &destination, '+', &destination, &updated), 0);
    expectString(destination, "xTxT");
    expectString(updated, "xTxT");
}

// The interpreter's fast paths give what the operators give.
TEST_F(OperatorTest, InterpreterAgreesWithTheOperators) {
    // Builds one compiled function per binary operator code. Each pushes its two arguments, from
    // locals 1 and 2, applies the operator and returns the result.
    std::vector<FunctionProto*> expressions;
    const int32_t codes[] = {MATH_ADD, MATH_SUB, MATH_MUL, MATH_DIV, MATH_MOD, MATH_EQ, MATH_NE,
                             MATH_LT,  MATH_GT,  MATH_LE,  MATH_GE,  MATH_SHL, MATH_SHR};
    for (int32_t code : codes) {
        TestFunction f("expression");
        f.parameters = 2;
        f.locals = 3;
        f.code = {op1(OP_PUSH_LOCAL, 1), op1(OP_PUSH_LOCAL, 2), math(code), ret(1)};
        expressions.push_back(load({&f}));
    }
    // a op= b through a reference to the local a, pushing the updated value.
    std::vector<FunctionProto*> updates;
    // The compound forms checked against doUpdate, given as the characters doUpdate takes.
    const int32_t characters[] = {'+', '-', '*', '/', '%'};
    for (int32_t character : characters) {
        TestFunction f("update");
        f.parameters = 2;
        f.locals = 3;
        // Pushes b, then a reference to local a. With SoftFlag and StackOperand, OP_MATH_REF
        // applies the character operator through that reference and leaves the updated value for
        // ret(1).
        f.code = {op1(OP_PUSH_LOCAL, 2), op1(OP_PUSH_LOCALREF, 1),
                  op12(OP_MATH_REF | Instruction::SoftFlag, Instruction::StackOperand,
                       static_cast<uint32_t>(character)),
                  ret(1)};
        updates.push_back(load({&f}));
    }
    // Operands cover the 32-bit edges, zero and negative zero as divisors, null, a point and a
    // string, so the fast paths meet wraps, zero divisors and type errors.
    const Value operands[] = {Value::makeInt(7),
                              Value::makeInt(-3),
                              Value::makeInt(0),
                              Value::makeInt(OperatorIntMin),
                              Value::makeInt(2147483647),
                              Value::makeInt(-1),
                              Value::makeFloat(2.5f),
                              Value::makeFloat(-0.0f),
                              Value::makeNull(),
                              Value::makePoint(1.0f, 2.0f),
                              string("s")};
    for (const Value& a : operands) {
        for (const Value& b : operands) {
            SCOPED_TRACE(operatorShow(a) + " with " + operatorShow(b));
            for (size_t k = 0; k < std::size(codes); k++) {
                Value direct;
                int32_t directCode = compute(a, codes[k], b, &direct);
                Value interpreted = invalidValue;
                errors().clear();
                // The errors are cleared again before the run, so a report from the direct call
                // does not count against the interpreter.
                int32_t runCode = callFunction(expressions[k], {a, b}, &interpreted);
                vm->clearLastError();
                // Only success or failure must agree; error messages are not compared. The value
                // is compared only when the direct call succeeded.
                EXPECT_EQ(directCode == 0, runCode == ThreadReturned) << codes[k];
                if (directCode == 0) {
                    EXPECT_TRUE(sameValue(direct, interpreted))
                        << codes[k] << " " << operatorShow(interpreted);
                }
            }
            for (size_t k = 0; k < std::size(characters); k++) {
                // direct starts as a copy of a, because update writes its result in place.
                Value direct = a;
                int32_t directCode = update(&direct, characters[k], b);
                Value interpreted = invalidValue;
                errors().clear();
                int32_t runCode = callFunction(updates[k], {a, b}, &interpreted);
                vm->clearLastError();
                EXPECT_EQ(directCode == 0, runCode == ThreadReturned) << static_cast<char>(characters[k]);
                if (directCode == 0) {
                    EXPECT_TRUE(sameValue(direct, interpreted))
                        << static_cast<char>(characters[k]) << " " << operatorShow(interpreted);
                }
            }
        }
    }
}

// s += table, where the table's "_tostring" grows (or empties) the table that holds s: the
// entry's slot moves while the method runs, and the result must land in the entry.
TEST_F(OperatorTest, ConcatenationIntoAnEntryThatTheMethodMoves) {
    // "_tostring" defines 200 globals, which rebuilds the root table, then gives "T".
    TestFunction grow("grow");
    // One int constant is shared by all 200 stores.
    int32_t one = grow.constInt(1);
    for (int32_t n = 0; n < 200; n++) {
        int32_t name = grow.constString(("filler" + std::to_string(n)).c_str());
        grow.code.push_back(op1(OP_PUSH_CONST, one));
        grow.code.push_back(op12(OP_STORE_ROOT, name, 1));
    }
    // After the stores, the method returns "T" as the table's text.
    grow.code.push_back(op1(OP_PUSH_CONST, grow.constString("T")));
    grow.code.push_back(ret(1));
    Table* growing = new Table();
    Value method = Value::makeClosure(new FunctionClosure(load({&grow}), nullptr, growing));
    tableSetField(growing, "_tostring", &method);
    // t is defined before twenty other globals and then s, so s's entry already sits among
    // existing entries when the method adds 200 more.
    setGlobal("t", Value::makeTable(growing));
    for (int32_t n = 0; n < 20; n++)
        setGlobal(("early" + std::to_string(n)).c_str(), Value::makeInt(n));
    setGlobal("s", string("x"));

    // g.s += t as an expression: the updated value is pushed as well.
    TestFunction appendGlobal("appendglobal");
    // The stack holds t, then a reference to global s. '+' with SoftFlag appends t's text to s and
    // also pushes the result for ret(1).
    appendGlobal.code = {op1(OP_PUSH_GLOBAL, appendGlobal.constString("t")),
                         op1(OP_PUSH_GLOBALREF, appendGlobal.constString("s")),
                         op12(OP_MATH_REF | Instruction::SoftFlag, Instruction::StackOperand, '+'), ret(1)};
    Value result;
    ASSERT_EQ(callFunction(load({&appendGlobal}), {}, &result), ThreadReturned) << message();
    expectString(result, "xT");
    // The pushed result and the global both read "xT". filler199 being 1 shows the method finished
    // all its stores before the append was stored.
    expectString(global("s"), "xT");
    expectInt(global("filler199"), 1);

    // A field of a table with inline nodes, which the method empties of that field.
    TestFunction remove("remove");
    // The method deletes "field" from its table, then returns "U" as the table's text.
    remove.code = {op1(OP_PUSH_CONST, remove.constString("field")), op1(OP_DELETE_SLOT, 0),
                   op1(OP_PUSH_CONST, remove.constString("U")), ret(1)};
    Table* holder = new Table();
    Value text = string("y");
    tableSetField(holder, "field", &text);
    Value removeMethod = Value::makeClosure(new FunctionClosure(load({&remove}), nullptr, holder));
    tableSetField(holder, "_tostring", &removeMethod);
    setGlobal("holder", Value::makeTable(holder));
    TestFunction appendField("appendfield");
    // holder is pushed as the operand, then holder and "field" are turned into a reference to
    // holder.field. Without SoftFlag the result is not pushed, so the function returns with
    // ret(0).
    appendField.code = {op1(OP_PUSH_GLOBAL, appendField.constString("holder")),
                        op1(OP_PUSH_GLOBAL, appendField.constString("holder")),
                        op1(OP_PUSH_CONST, appendField.constString("field")),
                        OP_PUSH_INDEXEDREF,
                        op12(OP_MATH_REF, Instruction::StackOperand, '+'),
                        ret(0)};
    ASSERT_EQ(callFunction(load({&appendField}), {}, &result), ThreadReturned) << message();
    Value field;
    // Even though the method removed "field" while it ran, the field reads "yU" afterwards, so the
    // result still lands in the table.
    ASSERT_EQ(holder->getField("field", &field), 0);
    expectString(field, "yU");

    // The expression operator writing into an engine-held entry, with a method that defines 300
    // more globals.
    TestFunction growMore("growmore");
    int32_t two = growMore.constInt(2);
    for (int32_t n = 0; n < 300; n++) {
        int32_t name = growMore.constString(("more" + std::to_string(n)).c_str());
        growMore.code.push_back(op1(OP_PUSH_CONST, two));
        growMore.code.push_back(op12(OP_STORE_ROOT, name, 1));
    }
    growMore.code.push_back(op1(OP_PUSH_CONST, growMore.constString("T")));
    growMore.code.push_back(ret(1));
    Table* growingMore = new Table();
    Value moreMethod = Value::makeClosure(new FunctionClosure(load({&growMore}), nullptr, growingMore));
    tableSetField(growingMore, "_tostring", &moreMethod);
    setGlobal("s", string("z"));
    Value* slot = nullptr;
    // slot points straight into the root table's storage for "s", the entry that the method's 300
    // new globals are meant to move.
    ASSERT_EQ(tableFindSlot(vm->root, string("s"), &slot), 0);
    Value left = string("z");
    Value right = Value::makeTable(growingMore);
    // left is a separate copy of "z", so only the destination aliases the engine-held entry.
    ASSERT_EQ(thread->_doMath(slot, &left, MATH_ADD, &right), 0);
    // more299 being 2 shows the method ran to the end before the result was stored.
    expectInt(global("more299"), 2);
    expectString(global("s"), "zT");
    // The whole append, method included, reported nothing.
    EXPECT_TRUE(errors().empty());
}

} // namespace
