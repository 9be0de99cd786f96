// Arrays: descriptions, index and range reports, the class checks of the changing functions, the
// replace algorithms and their references (an element stored over itself, the array replaced
// with itself, storage of the caller's), copies, and the list algorithms on real arrays.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"

#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string text(KZString* string) {
    // The string is built from the byte length, not from a terminator.
    return std::string(KZStringGetCStringPtr(string), static_cast<size_t>(KZStringGetByteLength(string)));
}

KZString* constant(const char* text) {
    return KZStringGetConstantString(text, true);
}

KZOwned<KZString> newString(const char* text) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text));
}

uint32_t countOf(const void* object) {
    // The mask drops the other bits of the count word and leaves the reference count. A new string
    // reads 1, and after it is stored in an array it reads 2.
    return countWordOf(object) & KZObjectCountMask;
}

KZOwned<KZArray> newArray(KZClass* cls, std::vector<void*> objects) {
    return own<KZArray>(
        KZArrayInitWithCArray(KZAlloc(cls, 0), objects.data(), static_cast<int64_t>(objects.size())));
}

// This reads through the list functions, so it works on either class and on arrays over the
// caller's storage.
std::vector<void*> elementsOf(void* list) {
    std::vector<void*> elements;
    for (int64_t index = 0; index < KZListGetCount(list); index++) {
        elements.push_back(KZListGetObjectAtIndex(list, index));
    }
    return elements;
}

class KZArrayTest : public ChannelRecorderTest {
protected:
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        // The pool is pushed after the hooks go in and popped before they come out, so messages
        // raised while draining are still recorded.
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    std::string describe(void* object) { return text(KZGetDescription(object)); }

    // Constant strings serve where reference counts are not checked. The counting tests use
    // newString instead.
    KZString* a = constant("a");
    KZString* b = constant("b");
    KZString* c = constant("c");
    KZString* d = constant("d");
};

TEST_F(KZArrayTest, DescriptionsAreExact) {
    // The expected format is the class name, the count, then one element a line, indented four
    // spaces and quoted, with "null" for nullptr.
    EXPECT_EQ(describe(newArray(KZMutableArrayClass(), {a, b}).get()),
              "KZMutableArray, 2 objects = (\n    \"a\",\n    \"b\"\n)");
    EXPECT_EQ(describe(newArray(KZMutableArrayClass(), {}).get()), "KZMutableArray, 0 objects = (\n)");
    EXPECT_EQ(describe(newArray(KZArrayClass(), {a, nullptr}).get()),
              "KZArray, 2 objects = (\n    \"a\",\n    null\n)");
    EXPECT_TRUE(messages().empty());
}

// The child runs on a freshly started runtime in which no test has called a class getter yet.
TEST(KZArrayDeathTest, TheContainerClassesAndSelectorsAreFoundByNameRightAfterStartUp) {
    // The threadsafe style re-executes the test binary for the child, so the lookups by name run
    // before any class getter has been called.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool found = KZClassFromCString("KZArray") != nullptr &&
                               KZClassFromCString("KZMutableArray") != nullptr &&
                               KZClassFromCString("KZHashTable") != nullptr &&
                               KZClassFromCString("KZMutablehashTable") != nullptr &&
                               KZSelectorFromString(constant("Property")) != nullptr &&
                               KZMutableListClass() == KZClassFromCString("KZMutableArray") &&
                               KZMutableDictionaryClass() == KZClassFromCString("KZMutablehashTable");
            std::exit(found ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(KZArrayTest, TheClassesAreTheDefaultLists) {
    EXPECT_EQ(KZClassFromCString("KZMutableArray"), KZMutableArrayClass());
    EXPECT_EQ(KZMutableArrayClass()->superclass, KZArrayClass());
    EXPECT_FALSE(KZIsMutable(newArray(KZArrayClass(), {}).get()));
    EXPECT_TRUE(KZIsMutable(newArray(KZMutableArrayClass(), {}).get()));
    EXPECT_EQ(KZListClass(), KZArrayClass());
    EXPECT_EQ(KZMutableListClass(), KZMutableArrayClass());
}

TEST_F(KZArrayTest, AnIndexOutsideTheArrayIsReportedAndAnswersNull) {
    auto array = newArray(KZArrayClass(), {a, b});
    struct Case {
        int64_t index;
        const char* message;
    };
    // Index 2 equals the count, so the upper bound is exclusive. Each call reports once, and the
    // list call reports under the array function's internal name.
    for (const Case& item : {Case{5, "ERROR: INTERNAL_KZArrayGetObjectAtIndex: Index 5 is outside 0,2\n"},
                             Case{-1, "ERROR: INTERNAL_KZArrayGetObjectAtIndex: Index -1 is outside 0,2\n"},
                             Case{2, "ERROR: INTERNAL_KZArrayGetObjectAtIndex: Index 2 is outside 0,2\n"}}) {
        clearMessages();
        EXPECT_EQ(KZArrayGetObjectAtIndex(array.get(), item.index), nullptr);
        EXPECT_EQ(KZListGetObjectAtIndex(array.get(), item.index), nullptr);
        EXPECT_EQ(texts(RecordedChannel::Error), (std::vector<std::string>{item.message, item.message}));
    }
    EXPECT_EQ(KZArrayGetObjectAtIndex(array.get(), 1), b);
}

TEST_F(KZArrayTest, ARangeOutsideTheArrayCopiesNothing) {
    auto array = newArray(KZArrayClass(), {a, b, c, d});
    void* objects[4] = {nullptr, nullptr, nullptr, nullptr};
    // Range 3,2 ends at 5, past the count of 4. Nothing is copied, 0 is returned and the buffer is
    // untouched.
    EXPECT_EQ(KZArrayGetObjectsInRange(array.get(), KZRange{3, 2}, objects), 0);
    EXPECT_EQ(objects[0], nullptr);
    EXPECT_EQ(
        texts(RecordedChannel::Error),
        std::vector<std::string>{"ERROR: INTERNAL_KZArrayGetObjectsInRange: Range 3,2 is outside 0,4\n"});
    // Range 1,2 copies b and c and returns 2.
    EXPECT_EQ(KZListGetObjectsInRange(array.get(), KZRange{1, 2}, objects), 2);
    EXPECT_EQ(objects[0], b);
    EXPECT_EQ(objects[1], c);

    auto mutableArray = newArray(KZMutableArrayClass(), {a, b, c, d});
    clearMessages();
    KZArrayReplaceRangeWithCArray(mutableArray.get(), KZRange{-1, 1}, nullptr, 0);
    KZListReplaceRangeWithCollection(mutableArray.get(), KZRange{2, 3}, array.get());
    EXPECT_EQ(texts(RecordedChannel::Error),
              (std::vector<std::string>{
                  "ERROR: INTERNAL_KZArrayReplaceRangeWithCArray: Range -1,1 is outside 0,4\n",
                  "ERROR: INTERNAL_KZArrayReplaceRangeWithCollection: Range 2,3 is outside 0,4\n"}));
    // Both refused replacements leave the array unchanged.
    EXPECT_EQ(elementsOf(mutableArray.get()), (std::vector<void*>{a, b, c, d}));
}

TEST_F(KZArrayTest, TheChangingFunctionsRefuseAnImmutableArray) {
    auto array = newArray(KZArrayClass(), {b, a});
    void* object = c;
    // Each changing function must report the class check and leave both the elements and the
    // capacity as they were.
    const std::vector<std::pair<const char*, std::function<void(KZArray*)>>> cases = {
        {"KZArrayAppendObject", [&](KZArray* x) { KZArrayAppendObject(x, object); }},
        {"KZArrayAppendCArray", [&](KZArray* x) { KZArrayAppendCArray(x, &object, 1); }},
        {"KZArrayAppendCollection", [&](KZArray* x) { KZArrayAppendCollection(x, x); }},
        {"KZArrayReplaceRangeWithCArray",
         [&](KZArray* x) {
             KZArrayReplaceRangeWithCArray(x, {0, 1}, &object, 1);
         }},
        {"KZArrayReplaceRangeWithCollection",
         [&](KZArray* x) {
             KZArrayReplaceRangeWithCollection(x, {0, 1}, x);
         }},
        {"KZArrayReserve", [&](KZArray* x) { KZArrayReserve(x, 100); }},
        {"KZArrayReverse", [&](KZArray* x) { KZArrayReverse(x); }},
        {"KZArrayShuffle", [&](KZArray* x) { KZArrayShuffle(x); }},
        {"KZArraySort", [&](KZArray* x) { KZArraySort(x, KZCompare); }},
    };
    for (const auto& [name, change] : cases) {
        clearMessages();
        change(array.get());
        EXPECT_EQ(texts(RecordedChannel::Error),
                  std::vector<std::string>{std::string("ERROR: ") + name +
                                           ": Expected kind of class KZMutableArray, received KZArray\n"});
        EXPECT_EQ(elementsOf(array.get()), (std::vector<void*>{b, a})) << name;
        EXPECT_EQ(array->elements.capacity, 32) << name;
        // The null call runs after the check, and its messages are cleared by the next case, so it
        // only has to return.
        change(nullptr);
    }
}

TEST_F(KZArrayTest, TheListAndSetSlotsOfAnImmutableArrayRefuseChanges) {
    auto array = newArray(KZArrayClass(), {a});
    KZListAppendObject(array.get(), b);
    KZListReverse(array.get());
    // The list and set slots refuse through the immutable-access error, not the class check.
    KZSetAddObject(array.get(), b);
    const std::string refusal =
        "ERROR: KZImmutableObjectAccessError: Trying to modify an instance of immutable class "
        "KZArray\n";
    EXPECT_EQ(texts(RecordedChannel::Error), (std::vector<std::string>{refusal, refusal, refusal}));
    EXPECT_EQ(elementsOf(array.get()), std::vector<void*>{a});
}

TEST_F(KZArrayTest, ReservingOnAnEmptyArrayTakesTheFloorCapacity) {
    auto array = newArray(KZMutableArrayClass(), {});
    KZArrayReserve(array.get(), 10);
    EXPECT_EQ(array->elements.capacity, 32);
    EXPECT_EQ(KZArrayGetCount(array.get()), 0);
}

TEST_F(KZArrayTest, ReplacingARangeKeepsTheElementsAroundIt) {
    struct Case {
        KZRange range;
        std::vector<void*> objects;
        std::vector<void*> result;
    };
    KZString* x = constant("x");
    KZString* y = constant("y");
    KZString* z = constant("z");
    // For example, {2,1} replaces c with x, y and z. {1,2} with nothing removes b and c. {4,0}
    // inserts at the end, and null elements are stored as they are.
    const std::vector<Case> cases = {
        {{2, 1}, {x, y, z}, {a, b, x, y, z, d}},
        {{1, 2}, {}, {a, d}},
        {{1, 2}, {x}, {a, x, d}},
        {{0, 4}, {x, y}, {x, y}},
        {{4, 0}, {nullptr, x}, {a, b, c, d, nullptr, x}},
    };
    for (const Case& item : cases) {
        auto array = newArray(KZMutableArrayClass(), {a, b, c, d});
        // Each case runs through both the C-array path and the collection path, which must agree.
        KZListReplaceRangeWithCArray(array.get(), item.range, item.objects.data(),
                                     static_cast<int64_t>(item.objects.size()));
        EXPECT_EQ(elementsOf(array.get()), item.result);
        auto other = newArray(KZMutableArrayClass(), {a, b, c, d});
        auto replacement = newArray(KZArrayClass(), item.objects);
        KZArrayReplaceRangeWithCollection(other.get(), item.range, replacement.get());
        EXPECT_EQ(elementsOf(other.get()), item.result);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZArrayTest, ReplacingRetainsTheNewAndReleasesTheOld) {
    auto kept = newString("kept");
    auto dropped = newString("dropped");
    auto array = newArray(KZMutableArrayClass(), {dropped.get(), kept.get()});
    EXPECT_EQ(countOf(kept.get()), 2u);
    EXPECT_EQ(countOf(dropped.get()), 2u);

    // The array holds the only reference: storing the element over itself must keep it alive.
    void* sole = newString("sole").release();
    KZArrayAppendObject(array.get(), sole);
    KZRelease(sole);
    KZListSetObjectAtIndex(array.get(), sole, 2);
    EXPECT_EQ(countOf(sole), 1u);
    EXPECT_EQ(text(static_cast<KZString*>(KZListGetLastObject(array.get()))), "sole");

    // Removing index 0 releases "dropped" to 1. Setting it at 0 then replaces "kept", releasing
    // "kept" to 1 and retaining "dropped" to 2.
    KZListRemoveObjectAtIndex(array.get(), 0);
    EXPECT_EQ(countOf(dropped.get()), 1u);
    KZListSetObjectAtIndex(array.get(), dropped.get(), 0);
    EXPECT_EQ(countOf(kept.get()), 1u);
    EXPECT_EQ(countOf(dropped.get()), 2u);
    // Destroying the array gives up its reference to "dropped".
    array.reset();
    EXPECT_EQ(countOf(dropped.get()), 1u);
}

TEST_F(KZArrayTest, ReplacingARangeWithTheArrayItselfReadsItsOldElements) {
    auto array = newArray(KZMutableArrayClass(), {a, b, c});
    // Range 1,1 covers b and is replaced by the old a, b, c, giving a, a, b, c, c.
    KZArrayReplaceRangeWithCollection(array.get(), KZRange{1, 1}, array.get());
    EXPECT_EQ(elementsOf(array.get()), (std::vector<void*>{a, a, b, c, c}));
    // Appending the array to itself doubles it from 5 to 10.
    KZListAppendCollection(array.get(), array.get());
    EXPECT_EQ(KZListGetCount(array.get()), 10);

    auto element = newString("only");
    auto single = newArray(KZMutableArrayClass(), {element.get()});
    KZArrayReplaceRangeWithCollection(single.get(), KZRange{0, 1}, single.get());
    EXPECT_EQ(elementsOf(single.get()), std::vector<void*>{element.get()});
    // A count of 2, the owner plus the array, shows that the self-replacement neither gained nor
    // lost a reference.
    EXPECT_EQ(countOf(element.get()), 2u);
    EXPECT_TRUE(messages().empty());
}

// A collection held only by the range it replaces stays alive until it has been read.
TEST_F(KZArrayTest, ACollectionHeldOnlyByTheReplacedRangeIsReadWhole) {
    auto inner = newArray(KZArrayClass(), {a, b});
    auto array = newArray(KZMutableArrayClass(), {c, inner.get(), d});
    // After this the array holds the only reference to inner. Removing it from the range must not
    // free it before its elements are read.
    KZArray* held = inner.release();
    KZRelease(held);
    KZArrayReplaceRangeWithCollection(array.get(), KZRange{1, 1}, held);
    EXPECT_EQ(elementsOf(array.get()), (std::vector<void*>{c, a, b, d}));
}

TEST_F(KZArrayTest, ACollectionFillsTheRangeInItsWalkOrder) {
    void* dictionary = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    KZDictionarySetObject(dictionary, a, b);
    auto array = newArray(KZMutableArrayClass(), {c, d});
    // Walking the one-entry dictionary yields b, which is inserted at index 1 with nothing
    // removed.
    KZArrayReplaceRangeWithCollection(array.get(), KZRange{1, 0}, dictionary);
    EXPECT_EQ(elementsOf(array.get()), (std::vector<void*>{c, b, d}));
    // A null collection acts as empty, so range 0,2 just removes c and b.
    KZArrayReplaceRangeWithCollection(array.get(), KZRange{0, 2}, nullptr);
    EXPECT_EQ(elementsOf(array.get()), std::vector<void*>{d});
    // The dictionary came from KZInit without an owner, so it is released by hand.
    KZRelease(dictionary);
}

TEST_F(KZArrayTest, AnArrayOverTheCallersStorageHoldsNoReferencesUntilItChanges) {
    auto first = newString("first");
    auto second = newString("second");
    void* storage[2] = {first.get(), second.get()};
    {
        // An immutable array over the caller's storage retains nothing, either while it lives or
        // when it is destroyed.
        auto array = own<KZArray>(KZArrayInitWithCArrayNoCopy(KZAlloc(KZArrayClass(), 0), storage, 2));
        EXPECT_EQ(KZArrayGetObjectAtIndex(array.get(), 1), second.get());
        EXPECT_EQ(countOf(first.get()), 1u);
    }
    EXPECT_EQ(countOf(first.get()), 1u);

    auto array = own<KZArray>(KZArrayInitWithCArrayNoCopy(KZAlloc(KZMutableArrayClass(), 0), storage, 2));
    // The first change, a reorder included, takes references to every element and storage of the
    // array's own; the caller's pointers stay as they were.
    KZArrayReverse(array.get());
    EXPECT_EQ(storage[0], first.get());
    EXPECT_EQ(elementsOf(array.get()), (std::vector<void*>{second.get(), first.get()}));
    // The reverse made the array retain both strings, raising the count of "first" from 1 to 2.
    EXPECT_EQ(countOf(first.get()), 2u);
    // Removing "second" releases the array's reference, so its count falls back to 1.
    KZListRemoveObjectAtIndex(array.get(), 0);
    EXPECT_EQ(countOf(second.get()), 1u);
    EXPECT_EQ(countOf(first.get()), 2u);
    array.reset();
    EXPECT_EQ(countOf(first.get()), 1u);
    EXPECT_EQ(countOf(second.get()), 1u);
}

TEST_F(KZArrayTest, CopiesKeepOrHoldTheElements) {
    // The element is a mutable string, so a deep copy has to produce a new object.
    auto element = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "changing"));
    auto immutable = newArray(KZArrayClass(), {element.get(), nullptr});
    auto mutableArray = newArray(KZMutableArrayClass(), {element.get(), nullptr});

    auto same = own<KZArray>(KZCopy(immutable.get()));
    EXPECT_EQ(same.get(), immutable.get());
    auto fresh = own<KZArray>(KZCopy(mutableArray.get()));
    EXPECT_NE(fresh.get(), mutableArray.get());
    EXPECT_TRUE(KZIsMemberOfClass(fresh.get(), KZMutableArrayClass()));
    auto opened = own<KZArray>(KZMutableCopy(immutable.get()));
    EXPECT_TRUE(KZIsMemberOfClass(opened.get(), KZMutableArrayClass()));
    EXPECT_EQ(elementsOf(opened.get()), (std::vector<void*>{element.get(), nullptr}));
    // The count is 5: the owner, the two source arrays, the fresh copy and the opened copy.
    // Copying the immutable array returned that array itself and added nothing to its elements.
    EXPECT_EQ(countOf(element.get()), 5u);

    // Option 0 gives an immutable array of equal but distinct elements and keeps the null. Option
    // 1 gives a mutable array.
    auto deep = own<KZArray>(KZCopyWithOptions(mutableArray.get(), 0));
    EXPECT_TRUE(KZIsMemberOfClass(deep.get(), KZArrayClass()));
    EXPECT_NE(KZListGetFirstObject(deep.get()), element.get());
    EXPECT_TRUE(KZEqual(KZListGetFirstObject(deep.get()), element.get()));
    EXPECT_EQ(KZListGetLastObject(deep.get()), nullptr);
    auto deepMutable = own<KZArray>(KZCopyWithOptions(immutable.get(), 1));
    EXPECT_TRUE(KZIsMemberOfClass(deepMutable.get(), KZMutableArrayClass()));
    EXPECT_EQ(KZListGetCount(deepMutable.get()), 2);
}

TEST_F(KZArrayTest, SearchesAndRemovalsGoByEquality) {
    auto x = newString("x");
    auto xAgain = newString("x");
    auto y = newString("y");
    auto array = newArray(KZMutableArrayClass(), {a, nullptr, b, nullptr});
    // A null element is found by search. The first null is at 1 and the last at 3, and an absent
    // object answers -1.
    EXPECT_EQ(KZListGetFirstIndexOfObject(array.get(), nullptr), 1);
    EXPECT_EQ(KZListGetLastIndexOfObject(array.get(), nullptr), 3);
    EXPECT_EQ(KZListGetFirstIndexOfObject(newArray(KZArrayClass(), {a}).get(), nullptr), -1);

    auto list = newArray(KZMutableArrayClass(), {x.get(), xAgain.get(), y.get()});
    EXPECT_TRUE(KZContainsObject(list.get(), newString("y").get()));
    // Removal goes by equality, so both "x" strings go.
    KZListRemoveObject(list.get(), x.get());
    EXPECT_EQ(elementsOf(list.get()), std::vector<void*>{y.get()});
    // A set-style add skips an element equal to one already present.
    KZSetAddObject(list.get(), newString("y").get());
    EXPECT_EQ(KZListGetCount(list.get()), 1);
    KZSetRemoveAllObjects(list.get());
    EXPECT_EQ(KZListGetCount(list.get()), 0);
}

TEST_F(KZArrayTest, ListsCompareByTheirElementsButHashByAddress) {
    auto one = newArray(KZArrayClass(), {a});
    auto two = newArray(KZArrayClass(), {a, b});
    auto twoAgain = newArray(KZMutableArrayClass(), {a, b});
    auto empty = newArray(KZArrayClass(), {});
    auto emptyToo = newArray(KZArrayClass(), {});
    // The shorter {a} sorts before {a, b}. Comparing an array with a string falls back to pointer
    // order.
    EXPECT_EQ(KZListCompare(one.get(), two.get()), -1);
    EXPECT_EQ(KZListCompare(two.get(), one.get()), 1);
    EXPECT_EQ(KZListCompare(empty.get(), emptyToo.get()), 0);
    EXPECT_EQ(KZCompare(one.get(), a), KZPointerCompare(one.get(), a));
    EXPECT_TRUE(KZListEqual(two.get(), twoAgain.get()));
    EXPECT_TRUE(KZEqual(two.get(), twoAgain.get()));
    EXPECT_FALSE(KZEqual(one.get(), two.get()));
    // Hashing goes by address, so equal arrays get different hashes.
    EXPECT_EQ(KZHash(two.get()), KZPointerHash(two.get()));
    EXPECT_NE(KZHash(two.get()), KZHash(twoAgain.get()));
}

TEST_F(KZArrayTest, TheSetStyleInitKeepsOneOfEqualObjects) {
    auto first = newString("same");
    auto second = newString("other");
    auto equal = newString("same");
    void* objects[] = {first.get(), second.get(), equal.get()};
    // Of the two equal strings only one is kept, and the test does not assert which.
    auto list = own<KZArray>(KZListInitSetWithCArray(KZAlloc(KZArrayClass(), 0), objects, 3));
    ASSERT_EQ(KZListGetCount(list.get()), 2);
    EXPECT_NE(KZListGetFirstIndexOfObject(list.get(), first.get()), -1);
    EXPECT_NE(KZListGetFirstIndexOfObject(list.get(), second.get()), -1);
}

TEST_F(KZArrayTest, SortReverseAndTheVariableArgumentInit) {
    // The variable arguments end at nullptr.
    auto list = own<KZArray>(KZListInitWithObjects(KZAlloc(KZMutableArrayClass(), 0), c, a, d, b, nullptr));
    KZListSort(list.get(), KZCompare);
    EXPECT_EQ(elementsOf(list.get()), (std::vector<void*>{a, b, c, d}));
    KZListReverse(list.get());
    EXPECT_EQ(elementsOf(list.get()), (std::vector<void*>{d, c, b, a}));
    // Swapping 0 and 3 in d, c, b, a gives a, c, b, d.
    KZListExchangeObjects(list.get(), 0, 3);
    EXPECT_EQ(elementsOf(list.get()), (std::vector<void*>{a, c, b, d}));
    // The shuffle order is random, so only the count is checked.
    KZListShuffle(list.get());
    EXPECT_EQ(KZListGetCount(list.get()), 4);
}

} // namespace
