// The value bridge: engine arrays and dictionaries to script values and back, with round trips
// both ways, the kinds of numbers and the shared instances, what has no counterpart, and
// containers that hold themselves or nest too deep.
#include "SprigVMTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigNativePtr.h"
#include "sprig/vm/SprigValueBridge.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <cstring>
#include <iterator>

using namespace Sprig;
using namespace Asm;

namespace {

using ObjectArray = PuxArray<PuxObject*>;

// Deep equality of engine objects: same kind, same numbers of the same kind, same texts and
// points, and containers with equal contents.
bool sameObject(PuxObject* a, PuxObject* b) {
    // Two nulls are equal and one null never is. Strings compare by text before types are checked,
    // so a mutable string and a plain one with the same characters match.
    if (a == nullptr || b == nullptr) return a == b;
    if (a->isString() || b->isString())
        return a->isString() && b->isString() && std::strcmp(a->cString(), b->cString()) == 0;
    if (a->typeId() != b->typeId()) return false;
    switch (a->typeId()) {
    case PuxTypeNumber:
        // Numbers must agree in kind as well as in value: int 2 and float 2.0 differ even though
        // floatValue gives 2 for both.
        return a->isFloatNumber() == b->isFloatNumber() && a->floatValue() == b->floatValue();
    case PuxTypePointObject:
        return a->pointValue().x == b->pointValue().x && a->pointValue().y == b->pointValue().y;
    case PuxTypeArray: {
        auto* left = static_cast<ObjectArray*>(a);
        auto* right = static_cast<ObjectArray*>(b);
        if (left->count() != right->count()) return false;
        for (int32_t i = 0; i < left->count(); i++) {
            if (!sameObject(left->objectAtIndex(i), right->objectAtIndex(i))) return false;
        }
        return true;
    }
    case PuxTypeDictionary: {
        auto* left = static_cast<PuxDictionary*>(a);
        auto* right = static_cast<PuxDictionary*>(b);
        if (left->count() != right->count()) return false;
        // The counts are equal, so every left entry matching on the right proves the dictionaries
        // equal. A key missing on the right gives null, which matches only a null left value.
        for (const PuxDictionary::iterator& entry : *left) {
            if (!sameObject(entry.value(), right->objectForKey(entry.key()))) return false;
        }
        return true;
    }
    default:
        // Any other kind, such as the engine null, matches only the very same instance.
        return a == b;
    }
}

// Deep equality of script values: same tag, same payload for scalars and interned strings, and
// containers with equal contents.
bool valueBridgeSameValue(const Value& a, const Value& b) {
    // The tags must match first, so an int and a float never compare equal.
    if (a.type != b.type) return false;
    switch (a.type) {
    case TypeArray: {
        if (a.array()->count != b.array()->count) return false;
        for (int32_t i = 0; i < a.array()->count; i++) {
            if (!valueBridgeSameValue(*a.array()->at(i), *b.array()->at(i))) return false;
        }
        return true;
    }
    case TypeTable: {
        if (a.table()->count() != b.table()->count()) return false;
        String* key = nullptr;
        Value left;
        // next walks the table from position 0, fills in the key and value, and returns the
        // following position, going negative at the end. Any nonzero return from get on the other
        // table fails the comparison.
        for (int32_t i = a.table()->next(0, &key, &left); i >= 0; i = a.table()->next(i, &key, &left)) {
            Value right;
            if (b.table()->get(Value::makeString(key), &right) != 0 || !valueBridgeSameValue(left, right))
                return false;
        }
        return true;
    }
    default:
        // Scalars and strings compare by raw payload, so two strings match only if they are the
        // same interned object.
        return a.payload == b.payload;
    }
}

class ValueBridgeTest : public SprigVMTest {
protected:
    static PuxString* text(const char* characters) { return PuxNew<PuxString>(characters); }
    static ObjectArray* engineArray(std::initializer_list<PuxObject*> elements) {
        auto* array = PuxNew<ObjectArray>();
        for (PuxObject* element : elements)
            array->addObject(element);
        return array;
    }
    static Value scriptArray(std::initializer_list<Value> elements) {
        auto* array = new Array(0);
        for (const Value& element : elements)
            array->append(&element);
        return Value::makeArray(array);
    }
    // The result starts as invalidValue, which is what the caller sees unless getField writes a
    // value.
    static Value field(const Value& table, const char* name) {
        Value value = invalidValue;
        table.table()->getField(name, &value);
        return value;
    }
    // Wraps a loaded do-nothing function as a closure over the root table. It serves as a script
    // value with no engine counterpart.
    FunctionClosure* closure() {
        TestFunction f("bridged");
        f.code = {ret(0)};
        return new FunctionClosure(load({&f}), nullptr, vm->root);
    }
};

// Six engine elements convert one to one: numbers keep their kind, strings are interned, arrays
// and dictionaries convert recursively, a point object becomes a point value, and PuxNull becomes
// null.
TEST_F(ValueBridgeTest, EngineArrayBecomesAScriptArray) {
    auto* inner = engineArray({PuxNumberWithFloat(2.5f)});
    PuxDictionary* dictionary = PuxDictionaryWithObjectsAndKeys(text("k"), PuxNumberWithInt(3));
    ObjectArray* array = engineArray({PuxNumberWithInt(1), text("a"), inner, dictionary,
                                      PuxPointObjectWithPoint(PuxPoint(1, 2)), PuxNull()});

    Array* converted = arrayFromPuxArray(array);
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->count, 6);
    expectInt(*converted->at(0), 1);
    expectString(*converted->at(1), "a");
    EXPECT_EQ(converted->at(1)->string(), internString("a")) << "strings are interned";
    ASSERT_EQ(converted->at(2)->type, TypeArray);
    ASSERT_EQ(converted->at(2)->array()->count, 1);
    expectFloat(*converted->at(2)->array()->at(0), 2.5f);
    ASSERT_EQ(converted->at(3)->type, TypeTable);
    EXPECT_EQ(converted->at(3)->table()->count(), 1);
    expectInt(field(*converted->at(3), "k"), 3);
    ASSERT_EQ(converted->at(4)->type, TypePoint);
    EXPECT_EQ(converted->at(4)->x(), 1.0f);
    EXPECT_EQ(converted->at(4)->y(), 2.0f);
    EXPECT_TRUE(converted->at(5)->isNull());

    // Null engine containers convert to null.
    EXPECT_EQ(arrayFromPuxArray(nullptr), nullptr);
    EXPECT_EQ(tableFromPuxDictionary(nullptr), nullptr);
}

// A mutable string converts by its current text. A rect object and data have no counterpart and
// become null in their slots, so the array keeps all 4 elements.
TEST_F(ValueBridgeTest, EngineObjectsWithoutACounterpartBecomeNull) {
    auto* mutableText = PuxNew<PuxMutableString>("grown");
    mutableText->appendCString("!");
    auto* data = PuxNew<PuxData>();
    ObjectArray* array =
        engineArray({mutableText, PuxRectObjectWithRect(PuxRect{}), data, PuxNew<PuxString>("")});
    Array* converted = arrayFromPuxArray(array);
    ASSERT_EQ(converted->count, 4);
    expectString(*converted->at(0), "grown!");
    EXPECT_TRUE(converted->at(1)->isNull());
    EXPECT_TRUE(converted->at(2)->isNull());
    expectString(*converted->at(3), "");
}

TEST_F(ValueBridgeTest, ScriptValuesBecomeEngineObjects) {
    // Scalars, with the number kinds kept and the shared instances used where they exist.
    EXPECT_EQ(objectFromValue(Value::makeNull()), PuxNull());
    // Int 0 and 200 come back as the very instances PuxNumberWithInt returns, while 100000 is
    // checked only for its kind and value.
    EXPECT_EQ(objectFromValue(Value::makeInt(0)), PuxNumberWithInt(0));
    EXPECT_EQ(objectFromValue(Value::makeInt(200)), PuxNumberWithInt(200));
    PuxObject* big = objectFromValue(Value::makeInt(100000));
    EXPECT_TRUE(big->isIntegerNumber());
    EXPECT_EQ(big->intValue(), 100000);
    EXPECT_EQ(objectFromValue(Value::makeFloat(3.0f)), PuxNumberWithFloat(3.0f)) << "the cached float 3";
    EXPECT_TRUE(objectFromValue(Value::makeFloat(3.0f))->isFloatNumber());
    PuxObject* fraction = objectFromValue(Value::makeFloat(3.5f));
    EXPECT_TRUE(fraction->isFloatNumber());
    EXPECT_EQ(fraction->floatValue(), 3.5f);
    EXPECT_NE(fraction, objectFromValue(Value::makeFloat(3.5f))) << "3.5 is a new number each time";
    PuxObject* word = objectFromValue(string("word"));
    EXPECT_EQ(word->typeId(), PuxTypeString);
    EXPECT_STREQ(word->cString(), "word");
    // The empty script string maps to the shared empty engine string.
    EXPECT_EQ(objectFromValue(string("")), PuxEmptyString());
    PuxObject* point = objectFromValue(Value::makePoint(-1.5f, 8));
    EXPECT_EQ(point->typeId(), PuxTypePointObject);
    EXPECT_EQ(point->pointValue().x, -1.5f);
    EXPECT_EQ(point->pointValue().y, 8.0f);

    // Closures, native pointers and internal tags have no counterpart.
    NativePtr* pointer = newNativePtr(PuxNew<PuxString>("wrapped"));
    // Each of these has no counterpart, and objectFromValue returns nullptr for it.
    EXPECT_EQ(objectFromValue(Value::makeClosure(closure())), nullptr);
    EXPECT_EQ(objectFromValue(Value::makePointer(pointer)), nullptr) << "a native pointer is not unwrapped";
    EXPECT_EQ(objectFromValue(Value::makeNative(2)), nullptr);
    EXPECT_EQ(objectFromValue(invalidValue), nullptr);

    // In containers they are left out, so the engine array is shorter.
    PuxObject* array =
        objectFromValue(scriptArray({Value::makeInt(1), Value::makeClosure(closure()), string("x")}));
    ASSERT_EQ(array->typeId(), PuxTypeArray);
    // Inside an array a closure is dropped rather than turned to null, so three script values give
    // two engine objects.
    EXPECT_TRUE(sameObject(array, engineArray({PuxNumberWithInt(1), text("x")})));

    Table* table = new Table();
    const Value kept = Value::makeInt(1);
    const Value dropped = Value::makePointer(pointer);
    const Value nothing = Value::makeNull();
    tableSetField(table, "kept", &kept);
    tableSetField(table, "dropped", &dropped);
    tableSetField(table, "nothing", &nothing);
    tableSetField(table, "", &kept);
    // Four fields go in. The pointer field is dropped and the null field stays as PuxNull, which
    // leaves 3 entries, the empty key among them.
    auto* dictionary = static_cast<PuxDictionary*>(objectFromValue(Value::makeTable(table)));
    ASSERT_EQ(dictionary->typeId(), PuxTypeDictionary);
    EXPECT_EQ(dictionary->count(), 3);
    EXPECT_EQ(dictionary->intForKey("kept", 0), 1);
    EXPECT_EQ(dictionary->intForKey("", 0), 1) << "the empty key";
    EXPECT_EQ(dictionary->objectForCStringKey("nothing"), PuxNull());
    // A dropped field is absent, not stored as PuxNull.
    EXPECT_EQ(dictionary->objectForCStringKey("dropped"), nullptr);
}

// The dictionary mixes kinds the bridge must keep apart: a float 2.0 that must stay a float, a
// number outside the small shared ones, nested containers, an empty key and a null value.
TEST_F(ValueBridgeTest, EngineDataRoundTripsThroughScriptValues) {
    PuxDictionary* original = PuxNew<PuxDictionary>();
    original->set(text("name"), text("hero"));
    original->set(text("level"), PuxNumberWithInt(3));
    original->set(text("big"), PuxNew<PuxNumber>(int32_t{-70000}));
    original->set(text("speed"), PuxNumberWithFloat(1.5f));
    original->set(text("whole"), PuxNumberWithFloat(2.0f));
    original->set(text("spot"), PuxPointObjectWithPoint(PuxPoint(4, -5)));
    original->set(text("tags"), engineArray({text("a"), text("b"), engineArray({}), PuxNull()}));
    original->set(text("nested"),
                  PuxDictionaryWithObjectsAndKeys(
                      text("deep"), PuxDictionaryWithObjectsAndKeys(text("x"), PuxNumberWithInt(-1))));
    original->set(text("empty"), PuxEmptyString());
    original->set(PuxEmptyString(), PuxNumberWithInt(7));
    original->set(text("nothing"), PuxNull());

    Table* table = tableFromPuxDictionary(original);
    ASSERT_NE(table, nullptr);
    // Equal counts show that no entry, not even the empty key or the null value, was lost in the
    // conversion.
    EXPECT_EQ(table->count(), original->count());
    expectFloat(field(Value::makeTable(table), "whole"), 2.0f);
    EXPECT_TRUE(field(Value::makeTable(table), "nothing").isNull());
    expectInt(field(field(field(Value::makeTable(table), "nested"), "deep"), "x"), -1);
    PuxObject* back = objectFromValue(Value::makeTable(table));
    EXPECT_TRUE(sameObject(back, original));

    // The same dictionary inside an array also comes back deeply equal.
    Array* array = arrayFromPuxArray(engineArray({original, PuxNumberWithInt(9)}));
    EXPECT_TRUE(
        sameObject(objectFromValue(Value::makeArray(array)), engineArray({original, PuxNumberWithInt(9)})));
}

// Every value here has an engine counterpart, so going from table to dictionary and back gives a
// new, deeply equal table.
TEST_F(ValueBridgeTest, ScriptDataRoundTripsThroughEngineObjects) {
    Table* inner = new Table();
    const Value nothing = Value::makeNull();
    tableSetField(inner, "g", &nothing);
    Table* table = new Table();
    const Value fields[] = {
        Value::makeInt(1),
        Value::makeFloat(2.5f),
        string("s"),
        scriptArray({Value::makeInt(1), scriptArray({Value::makeFloat(-0.5f)}), string("")}),
        Value::makePoint(3, 4),
        Value::makeTable(inner),
        Value::makeInt(-123456)};
    const char* names[] = {"a", "b", "c", "d", "e", "f", "h"};
    for (size_t i = 0; i < std::size(fields); i++)
        tableSetField(table, names[i], &fields[i]);

    PuxObject* engine = objectFromValue(Value::makeTable(table));
    ASSERT_EQ(engine->typeId(), PuxTypeDictionary);
    Table* back = tableFromPuxDictionary(static_cast<PuxDictionary*>(engine));
    EXPECT_TRUE(valueBridgeSameValue(Value::makeTable(back), Value::makeTable(table)));
    EXPECT_NE(back, table);

    // The pushes convert the same way.
    Thread* thread = newThread();
    // Each push adds one value and returns 1, and a null container pushes null. From the top the
    // stack then holds null, null, the array, and the table.
    EXPECT_EQ(pushPuxDictionary(thread, static_cast<PuxDictionary*>(engine)), 1);
    EXPECT_EQ(pushPuxArray(thread, static_cast<ObjectArray*>(objectFromValue(fields[3]))), 1);
    EXPECT_EQ(pushPuxArray(thread, nullptr), 1);
    EXPECT_EQ(pushPuxDictionary(thread, nullptr), 1);
    EXPECT_TRUE(thread->at(-1)->isNull());
    EXPECT_TRUE(thread->at(-2)->isNull());
    EXPECT_TRUE(valueBridgeSameValue(*thread->at(-3), fields[3]));
    EXPECT_TRUE(valueBridgeSameValue(*thread->at(-4), Value::makeTable(table)));
}

// The back reference is cut: the self entry is left out of the dictionary, which keeps 1 entry,
// and out of the array.
TEST_F(ValueBridgeTest, ContainersThatHoldThemselvesAreCutOff) {
    // A script table and array that hold themselves: the back references are left out, the
    // rest is converted.
    Table* table = new Table();
    const Value self = Value::makeTable(table);
    const Value one = Value::makeInt(1);
    tableSetField(table, "self", &self);
    tableSetField(table, "n", &one);
    auto* dictionary = static_cast<PuxDictionary*>(objectFromValue(self));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->count(), 1);
    EXPECT_EQ(dictionary->intForKey("n", 0), 1);

    Value array = scriptArray({one});
    array.array()->append(&array);
    PuxObject* engineCopy = objectFromValue(array);
    EXPECT_TRUE(sameObject(engineCopy, engineArray({PuxNumberWithInt(1)})));

    // A container met twice side by side is no cycle and is converted both times.
    Value shared = scriptArray({one});
    EXPECT_TRUE(
        sameObject(objectFromValue(scriptArray({shared, shared})),
                   engineArray({engineArray({PuxNumberWithInt(1)}), engineArray({PuxNumberWithInt(1)})})));

    // Engine containers that hold themselves.
    PuxDictionary* cyclic = PuxNew<PuxDictionary>();
    PuxString* selfKey = text("self");
    // From engine to script, the self reference becomes null instead of being dropped, so both
    // keys remain (count 2).
    cyclic->set(selfKey, cyclic);
    cyclic->set(text("n"), PuxNumberWithInt(2));
    Table* converted = tableFromPuxDictionary(cyclic);
    // The self entry is removed right after converting, so the engine dictionary no longer holds
    // itself.
    cyclic->removeObjectForKey(selfKey);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->count(), 2);
    EXPECT_TRUE(field(Value::makeTable(converted), "self").isNull());
    expectInt(field(Value::makeTable(converted), "n"), 2);

    ObjectArray* loop = engineArray({PuxNumberWithInt(5)});
    loop->addObject(loop);
    Array* convertedLoop = arrayFromPuxArray(loop);
    // The loop element became null in its slot, and removing it from the engine array ends the
    // self-reference.
    loop->removeLastObject();
    ASSERT_EQ(convertedLoop->count, 2);
    expectInt(*convertedLoop->at(0), 5);
    EXPECT_TRUE(convertedLoop->at(1)->isNull());
}

TEST_F(ValueBridgeTest, NestingPastTheLimitIsCutOff) {
    // Building 40 levels past the limit shows that each direction keeps exactly MaxConversionDepth
    // array levels.
    const int32_t levels = MaxConversionDepth + 40;
    Value nested = scriptArray({});
    // Starting from one empty array and wrapping it levels - 1 times gives levels arrays in all.
    for (int32_t i = 1; i < levels; i++)
        nested = scriptArray({nested});

    PuxObject* engine = objectFromValue(nested);
    int32_t depth = 0;
    for (PuxObject* level = engine; level != nullptr;
         level = static_cast<ObjectArray*>(level)->objectAtIndex(0)) {
        ASSERT_EQ(level->typeId(), PuxTypeArray);
        depth++;
    }
    EXPECT_EQ(depth, MaxConversionDepth);

    // And the other way.
    auto* innermost = PuxNew<ObjectArray>();
    ObjectArray* outer = innermost;
    for (int32_t i = 1; i < levels; i++)
        outer = engineArray({outer});
    Array* script = arrayFromPuxArray(outer);
    depth = 0;
    for (Value level = Value::makeArray(script); level.type == TypeArray;
         level = level.array()->count > 0 ? *level.array()->at(0) : Value::makeInt(0)) {
        depth++;
    }
    EXPECT_EQ(depth, MaxConversionDepth);
}

} // namespace
