// The small value classes: the boolean singletons as numbers, enums mapping interned names to
// values, and boxed structures with their size and semantic checks and their ordering.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZBoolean.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZEnum.h"
#include "runtime/KZNumber.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Copies the string's text into a std::string so the checks compare content.
std::string valueTextOf(KZString* string) {
    return KZStringGetCStringPtr(string);
}

// The interned string for text; tests compare its result by pointer with what enums and structs
// return.
KZString* valueConstant(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The list's elements as texts, in order.
std::vector<std::string> textsOf(void* list) {
    std::vector<std::string> result;
    for (int64_t i = 0; i < KZListGetCount(list); i++)
        result.push_back(valueTextOf(static_cast<KZString*>(KZListGetObjectAtIndex(list, i))));
    return result;
}

// Each test runs inside its own autorelease pool, popped before the recorder's teardown, the
// reverse of SetUp.
class KZValueTest : public ChannelRecorderTest {
protected:
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }
};

TEST_F(KZValueTest, BooleansAreTwoStaticNumbers) {
    KZNumber* yes = KZTrue();
    KZNumber* no = KZFalse();
    EXPECT_TRUE(KZGetBool(yes));
    EXPECT_FALSE(KZGetBool(no));
    EXPECT_EQ(valueTextOf(KZGetDescription(yes)), "true");
    EXPECT_EQ(valueTextOf(KZGetDescription(no)), "false");
    // Allocating a boolean gives back the false singleton instead of a new object.
    EXPECT_EQ(KZAlloc(KZBooleanClass(), 0), no);
    EXPECT_EQ(KZGetClass(yes), KZBooleanClass());
    EXPECT_EQ(KZGetSuperclass(yes), KZNumberClass());
    EXPECT_TRUE(KZIsKindOfClass(no, KZNumberClass()));
    EXPECT_FALSE(KZIsMutable(yes));
    EXPECT_EQ(KZClassFromCString("KZBoolean"), KZBooleanClass());
    // One int8_t, the value 1 or 0.
    EXPECT_EQ(KZNumberGetEncoding(yes), static_cast<KZEncoding>(0x8000001));
    EXPECT_EQ(KZNumberGetInt32(yes), 1);
    EXPECT_EQ(KZGetInt64(no), 0);

    // Static: counting leaves them alone, releasing never frees them.
    const uint32_t countWord = countWordOf(yes);
    // Both singletons carry the static count word.
    EXPECT_EQ(countWord, KZStaticCountWord);
    KZRetain(yes);
    KZRelease(yes);
    // One release more than retains leaves the count word as it was and the object alive.
    KZRelease(yes);
    EXPECT_EQ(countWordOf(yes), countWord);
    // Copying gives the same object.
    EXPECT_EQ(KZCopy(yes), yes);
}

TEST_F(KZValueTest, BooleansCompareAsNumbers) {
    KZOwned<KZNumber> one = own<KZNumber>(KZNewNumberWithInt32(1));
    KZOwned<KZNumber> zero = own<KZNumber>(KZNewNumberWithDouble(0));
    // True equals the int32 1 and false the double 0, and true hashes like 1.
    EXPECT_TRUE(KZEqual(KZTrue(), one.get()));
    EXPECT_TRUE(KZEqual(KZFalse(), zero.get()));
    EXPECT_FALSE(KZEqual(KZTrue(), KZFalse()));
    EXPECT_GT(KZCompare(KZTrue(), KZFalse()), 0);
    EXPECT_EQ(KZHash(KZTrue()), KZHash(one.get()));
}

TEST_F(KZValueTest, EnumMapsNamesToTheirLastValue) {
    KZOwned<KZEnum> letters = own<KZEnum>(
        KZEnumInitWithCStringsAndValues(KZAlloc(KZEnumClass(), 0), "A", 1, "B", 2, "A", 3, nullptr));
    ASSERT_NE(letters, nullptr);
    KZOwned<KZString> a = own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "A"));
    struct Case {
        KZString* name;
        int64_t value;
    };
    // "A" is given twice, so its last value 3 wins and 1 has no name; a non-interned "A" still
    // finds 3, while an unknown name or null gives 0.
    for (const Case& item :
         std::vector<Case>{{a.get(), 3}, {valueConstant("B"), 2}, {valueConstant("C"), 0}, {nullptr, 0}})
        EXPECT_EQ(KZEnumFromString(letters.get(), item.name), item.value);
    EXPECT_EQ(KZStringFromEnum(letters.get(), 2), valueConstant("B"));
    EXPECT_EQ(KZStringFromEnum(letters.get(), 3), valueConstant("A"));
    EXPECT_EQ(KZStringFromEnum(letters.get(), 1), nullptr);
    EXPECT_EQ(KZStringFromEnum(letters.get(), 7), nullptr);
    EXPECT_EQ(KZStringFromEnum(nullptr, 2), nullptr);
    EXPECT_EQ(KZEnumFromString(nullptr, a.get()), 0);

    // 1 and -1 give the names in opposite orders; 0 gives them in no fixed order, so the test
    // sorts them.
    EXPECT_EQ(textsOf(KZEnumGetNames(letters.get(), 1)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(textsOf(KZEnumGetNames(letters.get(), -1)), (std::vector<std::string>{"B", "A"}));
    std::vector<std::string> unsorted = textsOf(KZEnumGetNames(letters.get(), 0));
    std::sort(unsorted.begin(), unsorted.end());
    EXPECT_EQ(unsorted, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(KZIsKindOfClass(KZEnumGetNames(letters.get(), 0), KZMutableListClass()));
    EXPECT_EQ(KZEnumGetNames(nullptr, 1), nullptr);
    EXPECT_FALSE(KZIsMutable(letters.get()));
}

TEST_F(KZValueTest, EnumValuesKeepTheirWidth) {
    KZOwned<KZEnum> small =
        own<KZEnum>(KZEnumInitWithCStringsAndValues(KZAlloc(KZEnumClass(), 0), "minus", -1, nullptr));
    // A value from the 32-bit initialiser is widened with its sign, so -1 stays -1.
    EXPECT_EQ(KZEnumFromString(small.get(), valueConstant("minus")), -1); // sign-extended
    KZOwned<KZEnum> wide = own<KZEnum>(KZEnumInitWithCStringsAndValues64(
        KZAlloc(KZEnumClass(), 0), "big", INT64_C(0x123456789), "low", INT64_MIN, nullptr));
    EXPECT_EQ(KZEnumFromString(wide.get(), valueConstant("big")), INT64_C(0x123456789));
    EXPECT_EQ(KZEnumFromString(wide.get(), valueConstant("low")), INT64_MIN);
    EXPECT_EQ(KZStringFromEnum(wide.get(), INT64_MIN), valueConstant("low"));
    KZOwned<KZEnum> empty = own<KZEnum>(KZEnumInitWithCStringsAndValues(KZAlloc(KZEnumClass(), 0), nullptr));
    EXPECT_EQ(KZListGetCount(KZEnumGetNames(empty.get(), 1)), 0);
    // An empty list of pairs gives an enum with no names; a null object gives null.
    EXPECT_EQ(KZEnumInitWithCStringsAndValues(nullptr, "A", 1, nullptr), nullptr);
}

KZOwned<KZStruct> newStruct(const char* semantic, const void* bytes, size_t size) {
    return own<KZStruct>(KZStructInit(KZAlloc(KZStructClass(), 0), valueConstant(semantic), bytes, size));
}

TEST_F(KZValueTest, StructCopiesItsBytesAndChecksSizeAndSemantic) {
    const int32_t pair[2] = {7, -9};
    KZOwned<KZStruct> value = newStruct("Vector2i", pair, sizeof pair);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(KZStructGetSize(value.get()), 8u);
    // The object's tag holds the byte size, 8 for two int32_t.
    EXPECT_EQ(static_cast<KZObject*>(static_cast<void*>(value.get()))->tag, 8u);
    EXPECT_EQ(KZStructGetSemantic(value.get()), valueConstant("Vector2i"));
    // The struct holds its own copy of the bytes, not the caller's pointer.
    EXPECT_NE(KZStructGetValuePtr(value.get()), static_cast<const void*>(pair));

    int32_t out[2] = {0, 0};
    EXPECT_EQ(KZStructGetValue(value.get(), valueConstant("Vector2i"), out, sizeof out), 8u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], -9);
    EXPECT_TRUE(messages().empty());

    int32_t untouched[2] = {1, 1};
    // Asking for 4 of 8 bytes is an error: 0 is returned and nothing is written.
    EXPECT_EQ(KZStructGetValue(value.get(), valueConstant("Vector2i"), untouched, 4), 0u);
    EXPECT_EQ(texts(RecordedChannel::Error),
              std::vector<std::string>{"ERROR: KZStructGetValue: Size mismatch 8 != 4.\n"});
    // A semantic mismatch is only a warning, yet it also returns 0 and leaves the buffer
    // untouched.
    EXPECT_EQ(KZStructGetValue(value.get(), valueConstant("Size2i"), untouched, sizeof untouched), 0u);
    EXPECT_EQ(
        texts(RecordedChannel::Warning),
        std::vector<std::string>{"WARNING: KZStructGetValue: Semantic mismatch 'Vector2i' != 'Size2i'.\n"});
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(untouched[1], 1);

    EXPECT_EQ(valueTextOf(KZGetDescription(value.get())), "KZStruct (Vector2i)");
    // Copying gives the same object with one more reference, which the release balances.
    void* copy = KZCopy(value.get()); // immutable: the same object
    EXPECT_EQ(copy, value.get());
    KZRelease(copy);
}

TEST_F(KZValueTest, StructInitRefusesEmptyValues) {
    const uint8_t byte = 1;
    // A size of 0 or null bytes is refused; a null object gives null, and the getters answer 0 or
    // null for null.
    EXPECT_EQ(newStruct("x", &byte, 0), nullptr);
    EXPECT_EQ(newStruct("x", nullptr, 1), nullptr);
    EXPECT_EQ(KZStructInit(nullptr, valueConstant("x"), &byte, 1), nullptr);
    EXPECT_EQ(KZAlloc(KZStructClass(), 0), KZAlloc(KZStructClass(), 0));
    EXPECT_EQ(KZStructGetSize(nullptr), 0u);
    EXPECT_EQ(KZStructGetSemantic(nullptr), nullptr);
    EXPECT_EQ(KZStructGetValuePtr(nullptr), nullptr);
    EXPECT_EQ(KZStructHash(nullptr), 0u);
}

TEST(KZValueDeathTest, StructInitOfAnotherObjectEndsTheProcess) {
    const uint8_t byte = 1;
    // Initialising an object of another class as a struct ends the process with this message.
    EXPECT_DEATH(KZStructInit(KZAlloc(KZObjectClass(), 0), valueConstant("x"), &byte, 1),
                 "KZStructInit: Trying to initialize a non-struct object.");
}

TEST_F(KZValueTest, StructsOrderBySemanticThenSizeThenBytes) {
    const uint8_t high[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const uint8_t low[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    KZOwned<KZStruct> small = newStruct("T", high, 4);
    KZOwned<KZStruct> large = newStruct("T", low, 8);
    KZOwned<KZStruct> largeHigh = newStruct("T", high, 8);
    KZOwned<KZStruct> otherLarge = newStruct("T", low, 8);
    KZOwned<KZStruct> otherSemantic = newStruct("A", high, 8);
    struct Case {
        KZStruct* a;
        KZStruct* b;
        int sign;
    };
    const std::vector<Case> cases{
        {small.get(), large.get(), -1},         // the smaller size first, whatever the bytes
        {large.get(), small.get(), 1},          //
        {large.get(), largeHigh.get(), -1},     // equal sizes: the bytes
        {large.get(), otherLarge.get(), 0},     //
        {otherSemantic.get(), small.get(), -1}, // the semantic before anything else
    };
    for (const Case& item : cases) {
        const int32_t order = KZCompare(item.a, item.b);
        // Only the sign of KZCompare is checked, since its size is not fixed here.
        EXPECT_EQ((order > 0) - (order < 0), item.sign);
        EXPECT_EQ(KZEqual(item.a, item.b), item.sign == 0);
    }
    // Structs that compare equal hash alike, and KZHash gives the same as KZStructHash.
    EXPECT_EQ(KZHash(large.get()), KZHash(otherLarge.get()));
    EXPECT_EQ(KZHash(large.get()), KZStructHash(large.get()));
    KZOwned<KZString> text = own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "T"));
    // A struct never equals a string with the same text as its semantic.
    EXPECT_FALSE(KZEqual(large.get(), text.get()));
}

} // namespace
