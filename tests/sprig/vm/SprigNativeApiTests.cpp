// The native-call interface: the probe call's null thread, argument addressing relative to the
// top, the lenient readers and their defaults, the typed object readers, the pushes and the
// result contract, and the constructors of script objects and threads.
#include "SprigVMTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigNativePtr.h"
#include "sprig/vm/SprigRefCounted.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <cmath>
#include <string>
#include <vector>

using namespace Sprig;
using namespace Asm;

namespace {

class NativeApiTest : public SprigVMTest {
protected:
    // A thread holding the values, the last one on top.
    Thread* threadWith(std::initializer_list<Value> values) {
        // Uses the fixture's newThread, not the interface's.
        Thread* thread = newThread();
        for (const Value& value : values)
            thread->pushValue(value);
        return thread;
    }

    // A closure over a function that returns nothing.
    FunctionClosure* closure() {
        TestFunction f("empty");
        // The function returns no value; the closures built here are only used as arguments of the
        // closure type.
        f.code = {ret(0)};
        FunctionProto* prototype = load({&f});
        return new FunctionClosure(prototype, nullptr, vm->root);
    }

    static std::vector<std::string>& seen() {
        // The registered lambdas capture nothing, so they can only record through this
        // function-local static.
        static std::vector<std::string> list;
        return list;
    }
};

TEST_F(NativeApiTest, ANullThreadMakesEveryOperationANoOp) {
    int32_t number = 7;
    float real = 7.5f;
    const char* text = "kept";
    String* string = internString("set");
    PuxPoint point(3, 4);
    Value value = Value::makeInt(9);

    // With a null thread every reader fails: value readers return null or TypeNull, the get
    // functions return -1, and isType is false even for TypeNull.
    EXPECT_EQ(argValue(nullptr, -1), nullptr);
    EXPECT_EQ(argType(nullptr, -1), TypeNull);
    EXPECT_FALSE(isType(nullptr, -1, TypeNull));
    EXPECT_EQ(getInt(nullptr, -1, &number), -1);
    EXPECT_EQ(getFloat(nullptr, -1, &real), -1);
    EXPECT_EQ(getString(nullptr, -1, &text), -1);
    EXPECT_EQ(getValue(nullptr, -1, &value), -1);
    // The get functions for int, float, text and value leave their outputs as they were.
    EXPECT_EQ(number, 7);
    EXPECT_EQ(real, 7.5f);
    EXPECT_STREQ(text, "kept");
    expectInt(value, 9);
    // getStringObject and getPoint differ: they clear their outputs even with a null thread.
    EXPECT_EQ(getStringObject(nullptr, -1, &string), -1);
    EXPECT_EQ(string, nullptr);
    EXPECT_EQ(getPoint(nullptr, -1, &point), -1);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);

    // The arg readers fall back to the given default, or null when none is given.
    EXPECT_EQ(argInt(nullptr, -1, 5), 5);
    EXPECT_EQ(argFloat(nullptr, -1, 5), 5.0f);
    EXPECT_EQ(argString(nullptr, -1), nullptr);
    EXPECT_EQ(argStringObject(nullptr, -1), nullptr);
    EXPECT_EQ(argArray(nullptr, -1), nullptr);
    EXPECT_EQ(argTable(nullptr, -1), nullptr);
    EXPECT_EQ(argNativePtr(nullptr, -1), nullptr);
    EXPECT_EQ(argNativeObject(nullptr, -1), nullptr);
    EXPECT_EQ(argPuxDictionary(nullptr, -1), nullptr);
    EXPECT_EQ(threadRootTable(nullptr), nullptr);

    auto* dictionary = PuxNew<PuxDictionary>();
    auto* engineArray = PuxNew<PuxArray<PuxObject*>>();
    // Taken after the dictionary and the array are made, so only a conversion by a push could
    // change the count.
    const int32_t liveBefore = liveObjectCount();
    // Pushes report 0 values pushed.
    EXPECT_EQ(pushNull(nullptr), 0);
    EXPECT_EQ(pushInt(nullptr, 1), 0);
    EXPECT_EQ(pushFloat(nullptr, 1), 0);
    EXPECT_EQ(pushPoint(nullptr, PuxPoint(1, 2)), 0);
    EXPECT_EQ(pushString(nullptr, "x"), 0);
    EXPECT_EQ(pushArray(nullptr, nullptr), 0);
    EXPECT_EQ(pushTable(nullptr, nullptr), 0);
    EXPECT_EQ(pushValue(nullptr, &value), 0);
    EXPECT_EQ(pushPuxArray(nullptr, engineArray), 0);
    EXPECT_EQ(pushPuxDictionary(nullptr, dictionary), 0);
    EXPECT_EQ(liveObjectCount(), liveBefore) << "nothing is converted for a null thread";
    // Popping with no thread gives null.
    popValue(&value, nullptr);
    EXPECT_TRUE(value.isNull());
}

TEST_F(NativeApiTest, ArgumentsAreAddressedFromTheTopByTheirCount) {
    // "seen" records its arguments by k - argc; it takes 0 to 2 of them.
    seen().clear();
    vm->registerNative("seen", 0, 2, [](Thread* thread, int32_t argc) -> int32_t {
        if (thread == nullptr) return 0;
        std::string line;
        for (int32_t k = 0; k < argc; k++)
            line += std::to_string(argInt(thread, k - argc, -99)) + ";";
        seen().push_back(line);
        return 0;
    });
    // The caller keeps 100 and 200 on its stack below the call, where a native reading past its
    // own arguments would find them.
    for (int32_t count = 0; count <= 2; count++) {
        TestFunction f("caller");
        // 100 and 200 are pushed before the arguments and the callee, which are pushed next.
        f.code = {op1(OP_PUSH_CONST, f.constInt(100)), op1(OP_PUSH_CONST, f.constInt(200))};
        for (int32_t i = 1; i <= count; i++)
            f.code.push_back(op1(OP_PUSH_CONST, f.constInt(i)));
        f.code.push_back(op1(OP_PUSH_VAR, f.constString("seen")));
        f.code.push_back(op1(OP_CALL, static_cast<uint32_t>(count)));
        f.code.push_back(ret(1));
        Value result;
        ASSERT_EQ(callFunction(load({&f}), {}, &result), ThreadReturned);
        // The caller returns its own top value, 200, so its values below the arguments are still
        // there after the call.
        expectInt(result, 200);
    }
    // No -99 appears, so no read reached past the arguments.
    EXPECT_EQ(seen(), (std::vector<std::string>{"", "1;", "1;2;"}));

    // Index 0 is the free slot above the arguments, never an argument.
    Thread* thread = threadWith({Value::makeInt(1)});
    // Index 0 is above the top, so every reader finds nothing and uses its default.
    EXPECT_EQ(argValue(thread, 0), nullptr);
    EXPECT_EQ(argType(thread, 0), TypeNull);
    EXPECT_EQ(argInt(thread, 0, -5), -5);
    EXPECT_EQ(argValue(thread, -2), nullptr) << "nothing lies below the stack's first value";
    EXPECT_EQ(argValue(thread, -1), thread->at(-1));
}

TEST_F(NativeApiTest, NumberReadersConvertAndFallBackToTheirDefaults) {
    struct Case {
        Value value;
        int32_t asInt;
        float asFloat;
    };
    const Case cases[] = {
        {Value::makeFloat(2.9f), 2, 2.9f},
        {Value::makeFloat(-2.9f), -2, -2.9f},
        {Value::makeInt(-7), -7, -7.0f},
        {Value::makeNull(), 0, 0.0f},
        {string("12"), 42, 5.0f},
        {Value::makePoint(1, 2), 42, 5.0f},
        {Value::makeTable(new Table()), 42, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(typeName(&c.value));
        Thread* thread = threadWith({c.value});
        EXPECT_EQ(argInt(thread, -1, 42), c.asInt);
        EXPECT_FLOAT_EQ(argFloat(thread, -1, 5), c.asFloat);
        int32_t number = 1234;
        float real = 12.5f;
        // Only numbers and null count as readable. All other values make the get functions return
        // -1.
        bool readable = c.value.isNumber() || c.value.isNull();
        EXPECT_EQ(getInt(thread, -1, &number), readable ? 0 : -1);
        EXPECT_EQ(getFloat(thread, -1, &real), readable ? 0 : -1);
        EXPECT_EQ(number, readable ? c.asInt : 1234) << "a failed read leaves out as it was";
        EXPECT_FLOAT_EQ(real, readable ? c.asFloat : 12.5f);
    }
    Thread* thread = threadWith({Value::makeInt(3)});
    // A null output pointer fails the read even for an int.
    EXPECT_EQ(getInt(thread, -1, nullptr), -1);
    EXPECT_EQ(getFloat(thread, -1, nullptr), -1);
}

TEST_F(NativeApiTest, TypedReadersAnswerOnlyForTheirOwnTag) {
    auto* number = PuxNew<PuxNumber>(int32_t{5});
    Table* table = new Table();
    Array* array = new Array(2);
    NativePtr* pointer = new NativePtr(number);
    NativePtr* empty = new NativePtr(nullptr);
    // Seven values: the text is deepest at -7, and the empty pointer is on top at -1.
    Thread* thread = threadWith({string("text"), Value::makeArray(array), Value::makeTable(table),
                                 Value::makePointer(pointer), Value::makePoint(1.5f, -2), Value::makeInt(4),
                                 Value::makePointer(empty)});
    const int32_t text = -7, arrayIndex = -6, tableIndex = -5, pointerIndex = -4, pointIndex = -3,
                  intIndex = -2, emptyPointer = -1;

    EXPECT_STREQ(argString(thread, text), "text");
    EXPECT_STREQ(argStringObject(thread, text)->text, "text");
    EXPECT_EQ(argArray(thread, arrayIndex), array);
    EXPECT_EQ(argTable(thread, tableIndex), table);
    EXPECT_EQ(argNativePtr(thread, pointerIndex), pointer);
    // argNativeObject reaches through the NativePtr to the object it wraps. The empty NativePtr is
    // still returned by argNativePtr, but wraps null.
    EXPECT_EQ(argNativeObject(thread, pointerIndex), number);
    EXPECT_EQ(argNativePtr(thread, emptyPointer), empty);
    EXPECT_EQ(argNativeObject(thread, emptyPointer), nullptr);
    EXPECT_EQ(argPoint(thread, pointIndex).x, 1.5f);
    EXPECT_EQ(argPoint(thread, pointIndex).y, -2.0f);
    EXPECT_TRUE(isType(thread, pointIndex, TypePoint));
    EXPECT_EQ(argType(thread, tableIndex), TypeTable);

    // Every reader refuses every other tag.
    for (int32_t index : {text, arrayIndex, tableIndex, pointerIndex, pointIndex, intIndex}) {
        SCOPED_TRACE(index);
        if (index != text) {
            EXPECT_EQ(argString(thread, index), nullptr);
            EXPECT_EQ(argStringObject(thread, index), nullptr);
        }
        if (index != arrayIndex) {
            EXPECT_EQ(argArray(thread, index), nullptr);
        }
        if (index != tableIndex) {
            EXPECT_EQ(argTable(thread, index), nullptr);
        }
        if (index != pointerIndex) {
            EXPECT_EQ(argNativePtr(thread, index), nullptr);
            EXPECT_EQ(argNativeObject(thread, index), nullptr);
        }
        if (index != pointIndex) {
            EXPECT_EQ(argPoint(thread, index).x, 0.0f);
            EXPECT_EQ(argPoint(thread, index).y, 0.0f);
        }
    }

    // Failed reads: text pointers stay, string objects and points are cleared.
    const char* kept = "kept";
    EXPECT_EQ(getString(thread, intIndex, &kept), -1);
    EXPECT_STREQ(kept, "kept");
    String* stringObject = argStringObject(thread, text);
    EXPECT_EQ(getStringObject(thread, intIndex, &stringObject), -1);
    EXPECT_EQ(stringObject, nullptr);
    // On success the output is set again and 0 is returned.
    EXPECT_EQ(getStringObject(thread, text, &stringObject), 0);
    EXPECT_STREQ(stringObject->text, "text");
    PuxPoint point(9, 9);
    EXPECT_EQ(getPoint(thread, intIndex, &point), -1);
    EXPECT_EQ(point.x, 0.0f);
    // A null output fails even when the value is a point.
    EXPECT_EQ(getPoint(thread, pointIndex, nullptr), -1);
    Value copy;
    EXPECT_EQ(getValue(thread, pointIndex, &copy), 0);
    EXPECT_EQ(copy.type, TypePoint);
    // The copy keeps the same tag and payload as the value on the stack.
    EXPECT_EQ(copy.payload, thread->at(pointIndex)->payload);
    EXPECT_EQ(getValue(thread, pointIndex, nullptr), -1);
}

TEST_F(NativeApiTest, DictionaryArgumentsOnlyFromTables) {
    Table* table = new Table();
    Value three = Value::makeInt(3);
    tableSetField(table, "k", &three);
    Thread* thread = threadWith(
        {Value::makeInt(1), string("text"), Value::makeClosure(closure()), Value::makeTable(table)});
    EXPECT_EQ(argPuxDictionary(thread, -4), nullptr);
    EXPECT_EQ(argPuxDictionary(thread, -3), nullptr);
    EXPECT_EQ(argPuxDictionary(thread, -2), nullptr);
    PuxDictionary* dictionary = argPuxDictionary(thread, -1);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->intForKey("k", 0), 3);
}

TEST_F(NativeApiTest, PushesLeaveTheirValuesOnTop) {
    Thread* thread = newThread();
    Table* table = new Table();
    Array* array = new Array(1);
    const Value five = Value::makeInt(5);
    // Each push returns 1, the count of values it pushed.
    EXPECT_EQ(pushNull(thread), 1);
    EXPECT_EQ(pushInt(thread, -3), 1);
    EXPECT_EQ(pushFloat(thread, 0.25f), 1);
    EXPECT_EQ(pushPoint(thread, PuxPoint(1, 2)), 1);
    EXPECT_EQ(pushString(thread, "word"), 1);
    // Null string, array, table and value pointers push null rather than nothing, as the depth of
    // 12 proves.
    EXPECT_EQ(pushString(thread, nullptr), 1);
    EXPECT_EQ(pushArray(thread, array), 1);
    EXPECT_EQ(pushArray(thread, nullptr), 1);
    EXPECT_EQ(pushTable(thread, table), 1);
    EXPECT_EQ(pushTable(thread, nullptr), 1);
    EXPECT_EQ(pushValue(thread, &five), 1);
    EXPECT_EQ(pushValue(thread, nullptr), 1);
    ASSERT_EQ(thread->depth(), 12);

    Value value;
    // Listed in reverse push order, since each pop takes the top value.
    const int32_t expectedTypes[] = {TypeNull, TypeInt,    TypeNull,  TypeTable, TypeNull, TypeArray,
                                     TypeNull, TypeString, TypePoint, TypeFloat, TypeInt,  TypeNull};
    for (int32_t expected : expectedTypes) {
        popValue(&value, thread);
        EXPECT_EQ(value.type, expected) << typeName(&value);
        if (value.type == TypeString) {
            // The pushed string is the interned one, the same object as internString("word").
            EXPECT_EQ(value.string(), internString("word")) << "interned";
        }
        if (value.type == TypeTable) {
            EXPECT_EQ(value.table(), table);
        }
    }
    popValue(&value, thread);
    EXPECT_TRUE(value.isNull()) << "an empty stack pops null";
}

TEST_F(NativeApiTest, TheTopValueIsTheResultAndOverflowFailsTheCall) {
    // Pushes three values and returns 1: the result is the top value, "top", not the first value
    // pushed.
    vm->registerNativeExact("extra", 0, [](Thread* thread, int32_t) -> int32_t {
        if (thread == nullptr) return 0;
        pushInt(thread, 1);
        pushInt(thread, 2);
        return pushString(thread, "top");
    });
    // Pushes twice the stack's capacity, so the pushes overflow during the native call.
    vm->registerNativeExact("flood", 0, [](Thread* thread, int32_t) -> int32_t {
        if (thread == nullptr) return 0;
        for (int32_t i = 0; i < 2 * Thread::StackSize; i++)
            pushInt(thread, i);
        return 1;
    });
    for (const char* name : {"extra", "flood"}) {
        TestFunction f("pusher");
        f.code = {op1(OP_PUSH_VAR, f.constString(name)), op1(OP_FCALL, 0), ret(1)};
        Value result = run(f);
        if (std::string(name) == "extra") expectString(result, "top");
    }
    // A single message in all: "extra" adds none, and flood's repeated pushes past the limit
    // report the overflow once.
    EXPECT_EQ(messages(), std::vector<std::string>{"Stack overflow: more than 256 values."});
}

TEST_F(NativeApiTest, ConstructorsMakeScriptObjectsAndThreads) {
    Table* table = newTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count(), 0);
    EXPECT_EQ(table->parent, nullptr);
    // A new table is empty, has no parent and is already registered.
    EXPECT_TRUE(table->isRegistered());

    Array* three = newArray(3);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(three->count, 3);
    for (int32_t i = 0; i < 3; i++)
        EXPECT_TRUE(three->at(i)->isNull());
    // A negative count gives an empty array, while counts above MaxArrayCount give null.
    Array* negative = newArray(-4);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->count, 0);
    EXPECT_EQ(newArray(MaxArrayCount + 1), nullptr);
    EXPECT_EQ(newArray(INT32_MAX), nullptr);

    auto* object = PuxNew<PuxString>("engine");
    const uint32_t countBefore = object->retainCount();
    NativePtr* pointer = newNativePtr(object);
    EXPECT_EQ(pointer->object, object);
    // Wrapping an engine object retains it once.
    EXPECT_EQ(object->retainCount(), countBefore + 1);

    // The interface's own constructor, not the fixture's.
    Thread* thread = Sprig::newThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->vm, vm);
    // A new thread starts with one reference, status ThreadCreated and the VM's root table.
    // PuxRelease drops that one reference.
    EXPECT_EQ(thread->retainCount(), 1u);
    EXPECT_EQ(thread->status, ThreadCreated);
    EXPECT_EQ(threadRootTable(thread), vm->root);
    PuxRelease(thread);
}

} // namespace
