// The core natives called from hand-assembled script code: their registration and probe, type
// inspection, delegates and their cycles, array construction with its limits, cloning, errors
// and argument errors, safeget, points, the print forms (with "_tostring" methods), the dumpvar
// tree, the dumps without effect and process exit.
#include "SprigVMTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigNativePtr.h"

#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxString.h"

#include <string>
#include <vector>

using namespace Sprig;
using namespace Asm;

namespace {

class CoreNativesTest : public SprigVMTest {
protected:
    // Calls the native with the arguments (passed through globals "arg0", "arg1", ...) from
    // script code as an expression; its result, or invalidValue when the call failed. The code of
    // the run goes to *code.
    Value call(const char* name, const std::vector<Value>& arguments, int32_t* code = nullptr) {
        TestFunction f("corecaller");
        f.lines = {{12, 0, static_cast<int32_t>(arguments.size()) + 3}};
        for (size_t i = 0; i < arguments.size(); i++) {
            std::string global = "arg" + std::to_string(i);
            // Arguments go through globals instead of constants, so any kind of Value can reach
            // the native: tables, closures, pointers and invalidValue.
            setGlobal(global.c_str(), arguments[i]);
            f.code.push_back(op1(OP_PUSH_GLOBAL, static_cast<uint32_t>(f.constString(global.c_str()))));
        }
        // The native is looked up by name when the code runs, then called with the argument count
        // as OP_FCALL's operand.
        f.code.push_back(op1(OP_PUSH_VAR, static_cast<uint32_t>(f.constString(name))));
        f.code.push_back(op1(OP_FCALL, static_cast<uint32_t>(arguments.size())));
        f.code.push_back(ret(1));
        Value result = invalidValue;
        int32_t outcome = callFunction(load({&f}), {}, &result);
        if (code != nullptr) *code = outcome;
        return result;
    }

    // Calls the native expecting it to fail; the code the machine recorded, with the last error
    // cleared again.
    int32_t failure(const char* name, const std::vector<Value>& arguments) {
        int32_t code = 0;
        call(name, arguments, &code);
        // The frame outcome is ErrorGeneral for every failing native in these tests; the specific
        // code, such as argument count, argument type or raised, is only in lastErrorCode.
        EXPECT_EQ(code, ErrorGeneral) << name << " should fail its frame";
        int32_t recorded = vm->lastErrorCode;
        // Cleared so that the next call in the same test does not start with this error still
        // recorded.
        vm->clearLastError();
        return recorded;
    }

    // What the call printed.
    std::string printedBy(const char* name, const std::vector<Value>& arguments) {
        // The capture accumulates across calls, so it is emptied first to hold only this call's
        // output.
        printed().clear();
        call(name, arguments);
        return printed();
    }

    // Entries are set in the order given through tableSetField, on a table created with no parent.
    static Value table(std::initializer_list<std::pair<const char*, Value>> entries) {
        auto* result = new Table();
        for (const auto& [key, value] : entries)
            tableSetField(result, key, &value);
        return Value::makeTable(result);
    }
    static Value array(std::initializer_list<Value> elements) {
        auto* result = new Array(0);
        for (const Value& element : elements)
            result->append(&element);
        return Value::makeArray(result);
    }
    // A closure named name over code that returns what returns (a list of instructions ending
    // with a return) and has the given constants.
    Value closure(TestFunction& f) {
        FunctionProto* prototype = load({&f});
        // load turns the one test function into a prototype; the closure is built directly, bound
        // to vm->root, without running any script code.
        return Value::makeClosure(new FunctionClosure(prototype, nullptr, vm->root));
    }
    Value closureReturningThisField(const char* field) {
        TestFunction f("describe");
        // Local 0 is the table the method runs on. The print test shows a child table printing its
        // own "name" through a method found on its parent.
        f.code = {op1(OP_PUSH_LOCAL, 0), indexConstant(static_cast<uint32_t>(f.constString(field))), ret(1)};
        return closure(f);
    }
    Value closureReturning(int32_t number) {
        TestFunction f("numbered");
        f.code = {op1(OP_PUSH_CONST, static_cast<uint32_t>(f.constInt(number))), ret(1)};
        return closure(f);
    }
    static std::string address(const char* format, const void* object) {
        // The same "%p" format the natives use, so expected texts match addresses that change from
        // run to run.
        return PuxFormatStatic(format, object);
    }
};

TEST_F(CoreNativesTest, RegisteredInOrderAndProbeSafe) {
    struct Expected {
        const char* name;
        int32_t minimum;
        int32_t maximum;
    };
    const Expected natives[] = {
        {"setdelegate", 2, 2}, {"getdelegate", 1, 1}, {"roottable", 0, 0},  {"suspendthread", 0, 0},
        {"print", 0, 99},      {"sizeof", 1, 1},      {"typeof", 1, 1},     {"array", 1, 2},
        {"error", 1, 1},       {"dumpvar", 1, 2},     {"dumpstack", 0, 0},  {"safeget", 2, 3},
        {"clone", 1, 1},       {"point", 2, 2},       {"pair", 2, 2},       {"pointx", 1, 1},
        {"pointy", 1, 1},      {"sysexit", 1, 1},     {"dumpupvars", 1, 1}, {"dumptable", 1, 1},
        {"tracef", 0, 2},
    };
    // The table must match the registration order exactly, so a new native means extending it at
    // the right position.
    ASSERT_EQ(vm->nativeCount(), static_cast<int32_t>(std::size(natives)));
    printed().clear();
    for (int32_t i = 0; i < vm->nativeCount(); i++) {
        NativeFunction* native = vm->nativeAt(i);
        SCOPED_TRACE(natives[i].name);
        EXPECT_STREQ(native->name->cString(), natives[i].name);
        EXPECT_EQ(native->minimumArguments, natives[i].minimum);
        EXPECT_EQ(native->maximumArguments, natives[i].maximum);
        // The probe, and a null thread with any count, does nothing (sysexit included).
        EXPECT_EQ(native->callback(nullptr, -1), 0);
        EXPECT_EQ(native->callback(nullptr, natives[i].maximum), 0);
    }
    // "pair" is registered with the very callback of "point", so the two behave the same.
    EXPECT_EQ(vm->nativeAt(vm->nativeIndex("pair"))->callback,
              vm->nativeAt(vm->nativeIndex("point"))->callback);
    EXPECT_TRUE(printed().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(CoreNativesTest, TypeofAndSizeof) {
    NativePtr* pointer = newNativePtr(nullptr);
    struct Case {
        Value value;
        int32_t type;
        int32_t size;
    };
    // Type codes: null 1, both number kinds 2, string 3, array 4, table 5, closure 6; points and
    // pointers 0. sizeof counts string bytes (the escaped pair counts as two, 1+2+3 = 6), array
    // elements including nulls, and table fields including one set to null.
    const Case cases[] = {
        {Value::makeNull(), 1, 0},
        {Value::makeInt(3), 2, 0},
        {Value::makeFloat(2.5f), 2, 0},
        {string("h\xC3\xA9llo"), 3, 6},
        {string(""), 3, 0},
        {array({Value::makeInt(1), Value::makeNull(), Value::makeInt(3), Value::makeInt(4)}), 4, 4},
        {table({{"a", Value::makeInt(1)}, {"b", Value::makeNull()}}), 5, 2},
        {closureReturning(1), 6, 0},
        {Value::makePoint(1, 2), 0, 0},
        {Value::makePointer(pointer), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(typeName(&c.value));
        expectInt(call("typeof", {c.value}), c.type);
        expectInt(call("sizeof", {c.value}), c.size);
    }
}

TEST_F(CoreNativesTest, ArrayMakesFilledArraysWithinItsLimit) {
    const Value sharedTable = table({});
    struct Case {
        std::vector<Value> arguments;
        int32_t count;
        Value element;
    };
    // A float count truncates (2.9 gives 2), and a non-number count gives an empty array. A filler
    // table is stored as the same payload in every slot, not one copy each.
    const Case cases[] = {
        {{Value::makeInt(3)}, 3, Value::makeNull()},
        {{Value::makeInt(3), Value::makeInt(0)}, 3, Value::makeInt(0)},
        {{Value::makeInt(3), Value::makeNull()}, 3, Value::makeNull()},
        {{Value::makeFloat(2.9f), string("s")}, 2, string("s")},
        {{Value::makeInt(2), sharedTable}, 2, sharedTable},
        {{Value::makeInt(0), Value::makeInt(5)}, 0, Value::makeNull()},
        {{string("many")}, 0, Value::makeNull()},
        // A negative count asks for an empty array.
        {{Value::makeInt(-5)}, 0, Value::makeNull()},
        {{Value::makeInt(INT32_MIN), Value::makeInt(1)}, 0, Value::makeNull()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Value result = call("array", c.arguments);
        ASSERT_EQ(result.type, TypeArray);
        ASSERT_EQ(result.array()->count, c.count);
        for (int32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(result.array()->at(i)->type, c.element.type);
            EXPECT_EQ(result.array()->at(i)->payload, c.element.payload);
        }
    }
    EXPECT_TRUE(errors().empty());

    // Beyond the limit the call fails with a message instead of trying to allocate.
    EXPECT_EQ(failure("array", {Value::makeInt(MaxArrayCount + 1)}), ErrorGeneral);
    EXPECT_EQ(failure("array", {Value::makeInt(INT32_MAX), Value::makeInt(1)}), ErrorGeneral);
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_EQ(errors()[0].message, "Array of " + std::to_string(MaxArrayCount + 1) +
                                       " elements is larger than the limit of " +
                                       std::to_string(MaxArrayCount) + ".");
    EXPECT_EQ(errors()[0].source, "test.sp");
    EXPECT_EQ(errors()[0].line, 12);
    // The limit itself is allowed, so the check is count > MaxArrayCount.
    Value largest = call("array", {Value::makeInt(MaxArrayCount)});
    ASSERT_EQ(largest.type, TypeArray);
    EXPECT_EQ(largest.array()->count, MaxArrayCount);
}

TEST_F(CoreNativesTest, ArgumentCountAndTypeErrorsHaveTheirTexts) {
    const Value someTable = table({});
    struct Case {
        const char* name;
        std::vector<Value> arguments;
        int32_t code;
        const char* message;
    };
    // A fixed count reads "expected N"; a range reads "expected M to N". The text given to error
    // is passed on as is, with no format expansion of "%s" or "%d". A non-string reads "Unknown
    // error", and clone names the refused type, "(nat)" for invalidValue.
    const Case cases[] = {
        {"setdelegate", {someTable}, ErrorArgumentCount, "setdelegate passed 1 values, expected 2"},
        {"array",
         {Value::makeInt(1), Value::makeInt(2), Value::makeInt(3)},
         ErrorArgumentCount,
         "array passed 3 values, expected 1 to 2"},
        {"roottable", {Value::makeInt(1)}, ErrorArgumentCount, "roottable passed 1 values, expected 0"},
        {"tracef",
         {Value::makeInt(1), Value::makeInt(2), Value::makeInt(3)},
         ErrorArgumentCount,
         "tracef passed 3 values, expected 0 to 2"},
        {"setdelegate", {Value::makeInt(5), someTable}, ErrorArgumentType, "Setting delegate for non-table."},
        {"setdelegate", {someTable, string("t")}, ErrorArgumentType, "Setting delegate to non-table."},
        {"getdelegate", {array({})}, ErrorArgumentType, "Getting delegate for non-table."},
        {"error", {string("boom at 100% %s %d")}, ErrorRaised, "boom at 100% %s %d"},
        {"error", {Value::makeInt(5)}, ErrorRaised, "Unknown error"},
        {"clone", {Value::makePointer(newNativePtr(nullptr))}, ErrorIndexType, "Can't clone a pointer"},
        {"clone", {Value::makeNative(1)}, ErrorIndexType, "Can't clone a native"},
        {"clone", {invalidValue}, ErrorIndexType, "Can't clone a (nat)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared per case so messages() holds only this case's text.
        errors().clear();
        EXPECT_EQ(failure(c.name, c.arguments), c.code);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    }
}

TEST_F(CoreNativesTest, DelegatesRefuseCycles) {
    Value a = table({});
    Value b = table({});
    Value c = table({});
    auto delegateOf = [&](const Value& t) { return call("getdelegate", {t}); };

    EXPECT_TRUE(delegateOf(a).isNull());
    // setdelegate returns null, and a refused change is silent: errors stays empty at the end of
    // the test.
    EXPECT_TRUE(call("setdelegate", {a, a}).isNull());
    EXPECT_EQ(a.table()->delegate, nullptr) << "a table is never its own delegate";

    call("setdelegate", {b, a});
    EXPECT_EQ(delegateOf(b).table(), a.table());
    // Refused because following b's delegate leads back to a.
    call("setdelegate", {a, b});
    EXPECT_EQ(a.table()->delegate, nullptr) << "b already delegates to a";

    // A longer chain: c -> b -> a, then a -> c would close it.
    call("setdelegate", {c, b});
    // The check follows the whole chain: a -> c would give a -> c -> b -> a, so it is refused, not
    // only two-table loops.
    call("setdelegate", {a, c});
    EXPECT_EQ(a.table()->delegate, nullptr);

    // Allowed changes and clearing with null.
    call("setdelegate", {c, a});
    EXPECT_EQ(c.table()->delegate, a.table());
    call("setdelegate", {c, Value::makeNull()});
    EXPECT_EQ(c.table()->delegate, nullptr);
    EXPECT_TRUE(errors().empty());

    // The root table.
    EXPECT_EQ(call("roottable", {}).table(), vm->root);
}

TEST_F(CoreNativesTest, SafegetAndClone) {
    Value parent = table({{"inherited", Value::makeInt(4)}});
    Value delegate = table({{"delegated", Value::makeInt(3)}});
    // Built with parent as its constructor argument, which clone later reports as ->parent; the
    // delegate is set separately.
    auto* child = new Table(parent.table());
    const Value one = Value::makeInt(1);
    tableSetField(child, "own", &one);
    child->delegate = delegate.table();
    const Value t = Value::makeTable(child);
    const Value seven = Value::makeInt(7);

    struct Case {
        std::vector<Value> arguments;
        Value expected;
    };
    // safeget returns the default, or null without one, for a non-table first argument, a
    // non-string key or a missing key. An own field wins over the default. A field on the delegate
    // is found, but one only on the parent is not: "inherited" gives seven.
    const Case cases[] = {
        {{Value::makeInt(5), string("k")}, Value::makeNull()},
        {{Value::makeInt(5), string("k"), seven}, seven},
        {{t, string("own")}, one},
        {{t, string("own"), seven}, one},
        {{t, string("delegated")}, Value::makeInt(3)},
        {{t, string("inherited"), seven}, seven},
        {{t, string("missing")}, Value::makeNull()},
        {{t, string("missing"), seven}, seven},
        {{t, Value::makeInt(1), seven}, seven},
    };
    for (const Case& c : cases) {
        Value result = call("safeget", c.arguments);
        EXPECT_EQ(result.type, c.expected.type);
        EXPECT_EQ(result.payload, c.expected.payload);
    }

    // Containers are copied, everything clonable else comes back as it is.
    Value list = array({Value::makeInt(1), string("x")});
    // Arrays and tables come back as new objects; everything else clonable comes back with the
    // same type and payload.
    Value copy = call("clone", {list});
    ASSERT_EQ(copy.type, TypeArray);
    EXPECT_NE(copy.array(), list.array());
    ASSERT_EQ(copy.array()->count, 2);
    EXPECT_EQ(copy.array()->at(1)->string(), list.array()->at(1)->string());

    Value tableCopy = call("clone", {t});
    ASSERT_EQ(tableCopy.type, TypeTable);
    EXPECT_NE(tableCopy.table(), child);
    EXPECT_EQ(tableCopy.table()->parent, parent.table());
    EXPECT_EQ(tableCopy.table()->delegate, delegate.table());
    // Only the one own field is copied, while the parent and delegate links point to the same
    // tables as the original's.
    EXPECT_EQ(tableCopy.table()->count(), 1);

    Value function = closureReturning(1);
    for (const Value& same : {Value::makeNull(), Value::makePoint(1, 2), Value::makeInt(4),
                              Value::makeFloat(0.5f), string("s"), function}) {
        Value result = call("clone", {same});
        EXPECT_EQ(result.type, same.type);
        EXPECT_EQ(result.payload, same.payload);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(CoreNativesTest, Points) {
    // point converts each coordinate to float. A non-number coordinate becomes 0, and pointx or
    // pointy of a non-point gives 0.
    Value p = call("point", {Value::makeInt(1), Value::makeFloat(2.5f)});
    ASSERT_EQ(p.type, TypePoint);
    EXPECT_EQ(p.x(), 1.0f);
    EXPECT_EQ(p.y(), 2.5f);
    Value q = call("pair", {string("a"), Value::makeInt(-2)});
    ASSERT_EQ(q.type, TypePoint);
    EXPECT_EQ(q.x(), 0.0f);
    EXPECT_EQ(q.y(), -2.0f);
    expectFloat(call("pointx", {p}), 1.0f);
    expectFloat(call("pointy", {p}), 2.5f);
    expectFloat(call("pointx", {Value::makeInt(5)}), 0.0f);
    expectFloat(call("pointy", {Value::makeNull()}), 0.0f);
}

TEST_F(CoreNativesTest, PrintForms) {
    // Values are concatenated with no separator and one newline at the end, even with no
    // arguments. Whole floats print without a fraction ("1", "-2"), large ones in exponent form
    // ("1e+20"), and string text is not treated as a format.
    EXPECT_EQ(printedBy("print", {Value::makeInt(1), string("a"), Value::makeFloat(2.5f)}), "1a2.5\n");
    EXPECT_EQ(printedBy("print", {}), "\n");
    EXPECT_EQ(printedBy("print", {Value::makeNull(), closureReturning(1), Value::makePoint(1.5f, -2),
                                  string("100% %s"), Value::makeInt(-7), Value::makeFloat(1e20f)}),
              "(null)(function)(1.5,-2)100% %s-71e+20\n");
    EXPECT_EQ(printedBy("print", {Value::makePointer(newNativePtr(nullptr)), Value::makeNative(0)}),
              "(unknown)(unknown)\n");

    Value list = array({Value::makeInt(1), Value::makeInt(2)});
    Value plain = table({{"a", Value::makeInt(1)}});
    // Arrays and tables without "_tostring" print their element or field count and address.
    EXPECT_EQ(printedBy("print", {list, plain}),
              address("(array[2] %p)", list.array()) + address("(table[1] %p)", plain.table()) + "\n");

    // A "_tostring" method runs on the table, found on the table, its delegate or its parent;
    // a result that is not a string prints nothing.
    Value named = table({{"name", string("hero")}, {"_tostring", closureReturningThisField("name")}});
    // Returns 5, not a string, so this table contributes nothing between the bars.
    Value numbered = table({{"_tostring", closureReturning(5)}});
    Value delegating = table({{"name", string("ward")}});
    delegating.table()->delegate = table({{"_tostring", closureReturningThisField("name")}}).table();
    // Gets its method from its parent named, but the method runs on childTable, so it prints
    // "child", not "hero".
    auto* childTable = new Table(named.table());
    const Value childName = string("child");
    tableSetField(childTable, "name", &childName);
    EXPECT_EQ(printedBy("print", {string("<"), named, string("|"), numbered, string("|"), delegating,
                                  string("|"), Value::makeTable(childTable), string(">")}),
              "<hero||ward|child>\n");
    EXPECT_TRUE(errors().empty());

    // A method that tries to yield prints nothing, and the printing thread goes on unsuspended.
    TestFunction yielding("yielding");
    yielding.code = {op1(OP_PUSH_VAR, static_cast<uint32_t>(yielding.constString("suspendthread"))),
                     op1(OP_CALL, 0), op1(OP_PUSH_CONST, static_cast<uint32_t>(yielding.constString("late"))),
                     ret(1)};
    Value sleepy = table({{"_tostring", closure(yielding)}});
    printed().clear();
    int32_t code = 0;
    // suspendthread inside the method does not suspend the caller. The run still ends with
    // ThreadReturned, print's result is null, and the table adds nothing between the brackets.
    Value result = call("print", {string("("), sleepy, string(")")}, &code);
    EXPECT_EQ(code, ThreadReturned);
    EXPECT_TRUE(result.isNull());
    EXPECT_EQ(printed(), "()\n");

    // A method that fails reports its error and prints nothing for the table.
    TestFunction failing("failing");
    failing.code = {op1(OP_PUSH_VAR, static_cast<uint32_t>(failing.constString("nowhere"))), ret(1)};
    Value broken = table({{"_tostring", closure(failing)}});
    EXPECT_EQ(printedBy("print", {string("["), broken, string("]")}), "[]\n");
    // The lookup failure inside the method is recorded as an error, yet print still finishes the
    // remaining arguments.
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't find var nowhere"});
}

TEST_F(CoreNativesTest, ArgsToStringJoinsFromTheFirstArgumentAsked) {
    vm->registerNative("joined", 1, 9, [](Thread* thread, int32_t argc) -> int32_t {
        if (thread == nullptr) return 0;
        // argsToString may run "_tostring" methods, so the native checks that it leaves the stack
        // depth as it found it.
        const int32_t depthBefore = thread->depth();
        PuxMutableString* text = thread->argsToString(argc, 2);
        if (thread->depth() != depthBefore) return threadError(thread, ErrorGeneral, "stack changed");
        return pushString(thread, text->cString());
    });
    Value named = table({{"name", string("hero")}, {"_tostring", closureReturningThisField("name")}});
    // With a start of 2 the leading int is skipped, so the start counts from 1. Tables go through
    // "_tostring" as in print, and the pieces are joined with no separator.
    expectString(call("joined", {Value::makeInt(1), string("a"), named, Value::makeFloat(0.5f)}), "ahero0.5");
    // A start past the last argument gives an empty string, not an error.
    expectString(call("joined", {Value::makeInt(1)}), "");
    EXPECT_TRUE(errors().empty());
}

TEST_F(CoreNativesTest, DumpvarPrintsAnIndentedTree) {
    Value tree = table({{"list", array({Value::makeInt(1), Value::makeFloat(2.5f), string("s"),
                                        Value::makeNull(), Value::makePoint(1, 2), array({})})}});
    // Two spaces per level. Strings are quoted, null prints as "null", points as "(x,y)", and an
    // empty array still opens and closes on separate lines.
    EXPECT_EQ(printedBy("dumpvar", {tree}), "{\n"
                                            "  list: [\n"
                                            "    1\n"
                                            "    2.5\n"
                                            "    \"s\"\n"
                                            "    null\n"
                                            "    (1,2)\n"
                                            "    [\n"
                                            "    ]\n"
                                            "  ]\n"
                                            "}\n");

    TestFunction named("namedfunction");
    named.code = {ret(0)};
    Value others = array({closure(named), Value::makePointer(newNativePtr(nullptr))});
    // Functions print their prototype's name; other unhandled kinds print UNKNOWN with a number.
    EXPECT_EQ(printedBy("dumpvar", {others}), "[\n  FUNCTION namedfunction\n  UNKNOWN: 523\n]\n");

    // The maximum depth cuts containers off with placeholders.
    Value nested = array({array({array({Value::makeInt(1)})})});
    // With a maximum of 2 the container at depth 2 becomes a placeholder, and a maximum of 0
    // replaces the top value itself.
    EXPECT_EQ(printedBy("dumpvar", {nested, Value::makeInt(2)}), "[\n  [\n    [ ARRAY ]\n  ]\n]\n");
    EXPECT_EQ(printedBy("dumpvar", {nested, Value::makeInt(0)}), "[ ARRAY ]\n");
    Value inner = table({});
    EXPECT_EQ(printedBy("dumpvar", {array({inner}), Value::makeInt(1)}),
              "[\n  " + address("{ TABLE %p }", inner.table()) + "\n]\n");
    EXPECT_EQ(printedBy("dumpvar", {Value::makeInt(7), string("deep")}), "7\n") << "a bad depth reads as 10";

    // Nothing prints from depth 10 on, whatever the maximum.
    Value deep = Value::makeInt(99);
    // Thirteen nested arrays around 99, deeper than the fixed cutoff of 10, so the caller's
    // maximum of 50 cannot reach the value.
    for (int32_t i = 0; i < 12; i++)
        deep = array({deep});
    std::string text = printedBy("dumpvar", {deep, Value::makeInt(50)});
    size_t opened = 0;
    for (size_t at = text.find("[\n"); at != std::string::npos; at = text.find("[\n", at + 1))
        opened++;
    // Ten opened levels and neither the value nor a placeholder beyond them: from depth 10 on
    // nothing is printed at all.
    EXPECT_EQ(opened, 10u);
    EXPECT_EQ(text.find("99"), std::string::npos);
    EXPECT_EQ(text.find("ARRAY"), std::string::npos);

    // A table that holds itself prints the back reference as a placeholder.
    Value self = table({});
    tableSetField(self.table(), "self", &self);
    // The self-reference one level down prints as a placeholder instead of recursing forever.
    EXPECT_EQ(printedBy("dumpvar", {self}), "{\n  self: " + address("{ TABLE %p }", self.table()) + "\n}\n");
}

TEST_F(CoreNativesTest, DumpsAndNativesWithoutEffect) {
    std::string stack = printedBy("dumpstack", {});
    EXPECT_EQ(stack.rfind("Callstack:\n", 0), 0u) << stack;
    // The frame shows the function name, source and line from the line table set up in call.
    EXPECT_NE(stack.find("corecaller @ test.sp(12)"), std::string::npos) << stack;

    Value t = table({{"key", Value::makeInt(1)}});
    EXPECT_EQ(printedBy("dumptable", {t}).rfind("Table ", 0), 0u);
    // A non-table argument prints nothing and raises no error.
    EXPECT_EQ(printedBy("dumptable", {Value::makeInt(1)}), "");

    for (const char* name : {"dumpupvars", "tracef"}) {
        printed().clear();
        Value result = call(name, {Value::makeInt(1)});
        EXPECT_TRUE(result.isNull()) << name;
        EXPECT_TRUE(printed().empty()) << name;
    }
    EXPECT_TRUE(call("tracef", {}).isNull());
    EXPECT_TRUE(errors().empty());
}

TEST_F(CoreNativesTest, SuspendthreadYieldsTheCallingThread) {
    int32_t code = 0;
    // A separate thread so its state can be checked and resumed after the yield.
    Thread* thread = newThread();
    TestFunction f("sleeper");
    f.code = {op1(OP_PUSH_VAR, static_cast<uint32_t>(f.constString("suspendthread"))), op1(OP_CALL, 0),
              op1(OP_PUSH_CONST, static_cast<uint32_t>(f.constInt(8))), ret(1)};
    FunctionProto* prototype = load({&f});
    code = callFunction(prototype, {}, nullptr, thread);
    // Both the run's outcome and the thread's status report the yield; the push of 8 has not run
    // yet.
    EXPECT_EQ(code, ThreadYielded);
    EXPECT_EQ(thread->status, ThreadYielded);
    // Resuming continues after the suspendthread call and runs to the return.
    EXPECT_EQ(thread->run(0), ThreadFinished);
}

TEST_F(CoreNativesTest, SysexitEndsTheProcessWithTheCode) {
    // The "threadsafe" style re-runs the test binary in the child process, so only this call's
    // exit is observed, with the code taken from the argument.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(call("sysexit", {Value::makeInt(3)}), ::testing::ExitedWithCode(3), "");
}

} // namespace
