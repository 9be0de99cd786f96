// Script values: the tag layout, type names, the language's equality with its int/float rules
// and tolerance, the value hash with its float conversions and container depth budget.
#include "SprigHeapTest.h"

#include "sprig/vm/SprigArray.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigTable.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace Sprig;

namespace {

// Tests on this fixture run with SprigHeapTest's setup; the string-table test puts the fixture's
// strings table back as current when it is done.
class ValueTest : public SprigHeapTest {};

// The static_asserts fail the build rather than a run; the loops check that numbers carry only
// NumberTypeBit, heap objects only ObjectTypeBit, and the remaining tags neither.
TEST(ValueLayout, TagsCarryTheirFlagBitsAndValuesStayPlainData) {
    static_assert(std::is_trivially_copyable_v<Value>);
    static_assert(sizeof(Value) == 16);
    for (int32_t tag : {TypeInt, TypeFloat})
        EXPECT_TRUE(tag & NumberTypeBit) << tag;
    for (int32_t tag : {TypeString, TypeArray, TypeTable, TypeClosure, TypePointer}) {
        EXPECT_TRUE(tag & ObjectTypeBit) << tag;
        EXPECT_FALSE(tag & NumberTypeBit) << tag;
    }
    for (int32_t tag : {TypeNull, TypeNative, TypeReference, TypePoint, TypeInvalid}) {
        EXPECT_FALSE(tag & (ObjectTypeBit | NumberTypeBit)) << tag;
    }
    // The exact numbers pin the tags, so a renumbering shows up here as well as in the hash test,
    // which multiplies by 519 for the closure tag.
    EXPECT_EQ(TypeInt, 258);
    EXPECT_EQ(TypeFloat, 259);
    EXPECT_EQ(TypeString, 516);
    EXPECT_EQ(TypeClosure, 519);
    EXPECT_EQ(TypePointer, 523);
    // The hash test uses this same 12 as the multiple for the no-result value.
    EXPECT_EQ(invalidValue.type, 12);
}

TEST(ValueLayout, PayloadWordsAreTheFirstBytes) {
    Value number = Value::makeInt(-2);
    // makeInt(-2) stores the 32-bit pattern 0xFFFFFFFE in the low word and zero in the high word,
    // so the payload is not a sign-extended 64-bit -2.
    EXPECT_EQ(number.payload, 0xFFFFFFFEull) << "the unused high word is cleared";
    EXPECT_EQ(number.intValue(), -2);
    Value point = Value::makePoint(1.5f, -3.0f);
    EXPECT_EQ(point.x(), 1.5f);
    EXPECT_EQ(point.y(), -3.0f);
    // Copying raw bytes, rather than reading the accessors, shows x sits in the first four payload
    // bytes and y in the next four.
    unsigned char bytes[sizeof(Value)];
    std::memcpy(bytes, &point, sizeof point);
    float x;
    float y;
    std::memcpy(&x, bytes + offsetof(Value, payload), 4);
    std::memcpy(&y, bytes + offsetof(Value, payload) + 4, 4);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -3.0f);
    // A value-initialised Value reads as null, so zero-filled storage holds nulls.
    Value zeroed{};
    EXPECT_TRUE(zeroed.isNull());
}

// The name depends on the tag alone, with a zero payload; 7 and 0x200 are not tags and both give
// "unknown", and a null pointer gives "nullptr".
TEST(ValueNames, EveryTagHasItsName) {
    struct Case {
        int32_t tag;
        const char* name;
    } cases[] = {{TypeNull, "null"},   {TypeNative, "native"},   {TypeReference, "refvalue"},
                 {TypePoint, "point"}, {TypeInvalid, "(nat)"},   {TypeInt, "int"},
                 {TypeFloat, "float"}, {TypeString, "string"},   {TypeArray, "array"},
                 {TypeTable, "table"}, {TypeClosure, "closure"}, {TypePointer, "pointer"},
                 {7, "unknown"},       {0x200, "unknown"}};
    for (const Case& c : cases) {
        Value value{c.tag, 0};
        EXPECT_STREQ(typeName(&value), c.name) << c.tag;
    }
    EXPECT_STREQ(typeName(nullptr), "nullptr");
}

// Out-of-range floats saturate instead of reaching C++'s undefined float-to-int conversion:
// 2147483648.0f, one past INT32_MAX, clamps to it, -2147483648.0f is exactly INT32_MIN, +infinity
// gives INT32_MAX and NaN gives 0.
TEST(ValueConversion, TruncationIsDefinedForEveryFloat) {
    EXPECT_EQ(truncateToInt(2.9f), 2);
    EXPECT_EQ(truncateToInt(-2.9f), -2);
    EXPECT_EQ(truncateToInt(-2147483648.0f), INT32_MIN);
    EXPECT_EQ(truncateToInt(2147483648.0f), INT32_MAX);
    EXPECT_EQ(truncateToInt(1e30f), INT32_MAX);
    EXPECT_EQ(truncateToInt(-1e30f), INT32_MIN);
    EXPECT_EQ(truncateToInt(std::numeric_limits<float>::infinity()), INT32_MAX);
    EXPECT_EQ(truncateToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

// An int meets a float by converting the int to float and comparing exactly: 16777217 has no float
// of its own and becomes 16777216.0f, so that pair is equal, while int 1 and 1.00005f are not. Two
// floats get a tolerance instead, which 1.00005f against 1.0f falls inside and 1.0002f falls
// outside.
TEST_F(ValueTest, EqualityFollowsTheLanguageRules) {
    Table* first = new Table();
    Table* second = new Table();
    Value one = Value::makeInt(1);
    Value oneFloat = Value::makeFloat(1.0f);
    Value nearOne = Value::makeFloat(1.00005f);
    Value nan = Value::makeFloat(std::numeric_limits<float>::quiet_NaN());
    Value firstTable = Value::makeTable(first);
    Value textA = key("a");
    // Null equals only null; a NaN float equals itself, which plain float == would not give;
    // tables compare by identity, so two empty tables differ; points compare both coordinates
    // exactly; native, reference and no-result values never equal even an identical copy.
    struct Case {
        const char* what;
        Value a;
        Value b;
        bool equal;
    } cases[] = {
        {"int and equal float", one, oneFloat, true},
        {"float and equal int", oneFloat, one, true},
        {"floats within the tolerance", nearOne, oneFloat, true},
        {"int against a float only near it", one, nearOne, false},
        {"floats beyond the tolerance", Value::makeFloat(1.0002f), oneFloat, false},
        {"int converted to float loses bits", Value::makeInt(16777217), Value::makeFloat(16777216.0f), true},
        {"a NaN equals its own bits", nan, nan, true},
        {"different ints", Value::makeInt(2), Value::makeInt(3), false},
        {"null and null", Value::makeNull(), Value::makeNull(), true},
        {"null and zero", Value::makeNull(), Value::makeInt(0), false},
        {"zero and null", Value::makeInt(0), Value::makeNull(), false},
        {"same interned text", textA, key("a"), true},
        {"different texts", textA, key("b"), false},
        {"string and null", textA, Value::makeNull(), false},
        {"a table and itself", firstTable, firstTable, true},
        {"two tables alike", firstTable, Value::makeTable(second), false},
        {"table and null", firstTable, Value::makeNull(), false},
        {"equal points", Value::makePoint(1, 2), Value::makePoint(1, 2), true},
        {"points compare exactly", Value::makePoint(1, 2), Value::makePoint(1, 2.00001f), false},
        {"point and int", Value::makePoint(0, 0), Value::makeInt(0), false},
        {"native with itself", Value::makeNative(3), Value::makeNative(3), false},
        {"reference with itself", Value{TypeReference, 0x1000}, Value{TypeReference, 0x1000}, false},
        {"no result with itself", invalidValue, invalidValue, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valuesEqual(c.a, c.b), c.equal) << c.what;
}

// Each hash is taken at depth 0. Int -1 hashes to the negation of int 1's hash, and the no-result
// and closure values hash to their tag (12, 519) times one multiplier, the closure's 0x1234
// payload making no difference. The float cases show the scaled value converts to 64 bits while it
// lies between -2^63 and 2^64, as 1.0 still does; beyond that range, and for NaN and infinity, it
// comes out as 0x8000000000000000.
TEST_F(ValueTest, HashesOfScalars) {
    struct Case {
        const char* what;
        Value value;
        uint64_t hash;
    } cases[] = {
        {"null", Value::makeNull(), 0xF0DC82D3CD3A9B16ull},
        {"int 1", Value::makeInt(1), 0xC67ACFE19642327Bull},
        {"int -1 is sign-extended", Value::makeInt(-1), 0ull - 0xC67ACFE19642327Bull},
        {"float 0.5", Value::makeFloat(0.5f), 0x62A7A50000000000ull},
        {"float -0.25", Value::makeFloat(-0.25f), 0xCEAC2D8000000000ull},
        {"float 1.0 lands above 2^63", Value::makeFloat(1.0f), 0xC54F4A0000000000ull},
        {"float 2.0 lands beyond 2^64", Value::makeFloat(2.0f), 0x8000000000000000ull},
        {"float -1.0 lands below -2^63", Value::makeFloat(-1.0f), 0x8000000000000000ull},
        {"float NaN", Value::makeFloat(std::numeric_limits<float>::quiet_NaN()), 0x8000000000000000ull},
        {"float infinity", Value::makeFloat(std::numeric_limits<float>::infinity()), 0x8000000000000000ull},
        {"point", Value::makePoint(0.5f, 0.25f), 0x5EEC948000000000ull},
        {"point mixing signs", Value::makePoint(1.0f, -1.0f), 0xDF68670000000000ull},
        {"native", Value::makeNative(4), 8 * 0xA409DD68B50AE052ull},
        {"no result", invalidValue, 12 * 0xA409DD68B50AE052ull},
        {"closure tag", Value{TypeClosure, 0x1234}, 519 * 0xA409DD68B50AE052ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashValue(c.value, 0), c.hash) << c.what;

    // A string value hashes to its String's own hash(), which for "hello" fits in 32 bits.
    String* text = internString("hello");
    EXPECT_EQ(hashValue(Value::makeString(text), 0), 0xFD7BE2E1ull);
    EXPECT_EQ(hashValue(Value::makeString(text), 0), text->hash());
}

// A null array hashes to the factor itself and an empty one to 0; a null table has its own
// constant and an empty table also gives 0.
TEST_F(ValueTest, HashesOfContainers) {
    constexpr uint64_t factor = 0x85659CADDD22FA0Cull;
    EXPECT_EQ(hashValue(Value::makeArray(nullptr), 0), factor);
    EXPECT_EQ(hashValue(Value::makeArray(new Array(0)), 0), 0u);
    EXPECT_EQ(hashValue(Value::makeTable(nullptr), 0), 0xDE9E5FF32E3E379Full);
    EXPECT_EQ(hashValue(Value::makeTable(new Table()), 0), 0u);

    Array* pair = new Array(0);
    Value one = Value::makeInt(1);
    Value two = Value::makeInt(2);
    pair->append(&one);
    pair->append(&two);
    // Two elements give twice the factor plus each element's hash; as a sum, swapping the elements
    // leaves the hash unchanged.
    EXPECT_EQ(hashValue(Value::makeArray(pair), 0), 2 * factor + hashValue(one, 0) + hashValue(two, 0));

    Table* table = new Table();
    table->set(key("k"), &one);
    uint64_t keyHash = internString("k")->hash();
    // One entry gives the factor plus the key's hash, multiplied by the value's hash.
    EXPECT_EQ(hashValue(Value::makeTable(table), 0), (factor + keyHash) * hashValue(one, 0));
}

TEST_F(ValueTest, HashDepthIsSharedBySiblings) {
    constexpr uint64_t factor = 0x85659CADDD22FA0Cull;
    Value one = Value::makeInt(1);
    Array* outer = new Array(0);
    for (int i = 0; i < 12; i++) {
        Array* inner = new Array(0);
        inner->append(&one);
        Value innerValue = Value::makeArray(inner);
        outer->append(&innerValue);
    }
    // Elements 1 to 10 are visited at depths 1 to 10 and hash their contents; the 11th and
    // 12th, at depths 11 and 12, hash only their own count.
    uint64_t full = factor + hashValue(one, 0);
    EXPECT_EQ(hashValue(Value::makeArray(outer), 0), 12 * factor + 10 * full + 2 * factor);
    // Started at depth 11, the outer array is already past the budget, so only its count, 12 times
    // the factor, is hashed.
    EXPECT_EQ(hashValue(Value::makeArray(outer), 11), 12 * factor);
}

// The table holds itself, so only the depth budget ends the recursion; the test asserts that it
// returns a non-zero hash.
TEST_F(ValueTest, HashOfASelfContainingTableEnds) {
    Table* table = new Table();
    Value self = Value::makeTable(table);
    table->set(key("self"), &self);
    EXPECT_NE(hashValue(self, 0), 0u);
}

// makeStringValue gives null both for a null text and when no string table is current; valueText
// and valueArray return nullptr for a value of another type or a null object.
TEST_F(ValueTest, StringValuesAndTheirText) {
    Value value;
    makeStringValue(&value, "name");
    EXPECT_EQ(value.type, TypeString);
    EXPECT_STREQ(valueText(value), "name");
    makeStringValue(&value, nullptr);
    EXPECT_TRUE(value.isNull());
    makePermanentStringValue(&value, "fixed");
    EXPECT_TRUE(value.string()->isStatic());
    EXPECT_EQ(valueText(Value::makeInt(3)), nullptr);
    EXPECT_EQ(valueText(Value::makeString(nullptr)), nullptr);

    Array* array = new Array(1);
    EXPECT_EQ(valueArray(Value::makeArray(array)), array);
    EXPECT_EQ(valueArray(Value::makeTable(nullptr)), nullptr);

    // The current string table is global, and EXPECT failures do not return, so the restore below
    // always runs and later tests keep a table.
    Sprig::setCurrentStringTable(nullptr);
    makeStringValue(&value, "no table");
    EXPECT_TRUE(value.isNull());
    Sprig::setCurrentStringTable(strings);
}

// Retaining a table raises its externalRefs and the external object count; ints and null pointers
// pass through both calls with no effect, and the count ends back at 0.
TEST_F(ValueTest, RetainingValuesTouchesOnlyObjects) {
    Table* table = new Table();
    Value tableValue = Value::makeTable(table);
    retainValue(&tableValue);
    EXPECT_EQ(table->externalRefs, 1);
    EXPECT_EQ(externalObjectCount(), 1);
    releaseValue(&tableValue);
    EXPECT_EQ(table->externalRefs, 0);
    Value number = Value::makeInt(5);
    retainValue(&number);
    releaseValue(&number);
    retainValue(nullptr);
    releaseValue(nullptr);
    EXPECT_EQ(externalObjectCount(), 0);
}

} // namespace
