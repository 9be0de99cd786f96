// The collection wrappers and the algorithms written on the collection interfaces: the selectors,
// the neutral answers for NULL and the fatal end for a missing interface, list searches, equality
// and order, dictionary policies, equality and subsets, set algebra, the two descriptions, sorted
// keys, and the thread dictionary, over the default containers (arrays and hash tables).
#include "RuntimeObjects.h"

#include "runtime/KZArray.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPair.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <csignal>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the generic collection API, meaning the KZ, KZList, KZDictionary and KZSet wrappers,
// over the default mutable containers, which the tests expect to be KZMutableArray and the mutable
// hash table. SetUp pushes an autorelease pool and TearDown pops it, so objects from the str,
// number, list, dictionary and set helpers need no release, while objects made with a bare Init or
// an owning init are released by hand. Calls on nullptr are expected to give neutral answers,
// while an object without the needed interface ends the process. Pointer identity is compared
// where the stored instance matters, and KZEqual where only the content does.
class KZCollectionTest : public ::testing::Test {
protected:
    void SetUp() override { KZPushAutoreleasePool(); }
    void TearDown() override { KZPopAutoreleasePool(); }

    // A new autoreleased string; two calls with one text give equal but distinct objects.
    static void* str(const char* text) {
        return KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text));
    }
    static void* number(int32_t value) { return KZAutorelease(KZNewNumberWithInt32(value)); }
    // Built through KZMutableListClass, the default mutable list slot, so it is a KZMutableArray
    // unless that default is changed.
    static void* list(std::initializer_list<void*> objects) {
        return KZAutorelease(KZListInitWithCArray(KZAlloc(KZMutableListClass(), 0), std::data(objects),
                                                  static_cast<int64_t>(objects.size())));
    }
    static void* dictionary() { return KZAutorelease(KZInit(KZAlloc(KZMutableDictionaryClass(), 0))); }
    static void* set(std::initializer_list<void*> objects) {
        return KZAutorelease(KZSetInitWithCArray(KZAlloc(KZMutableSetClass(), 0), std::data(objects),
                                                 static_cast<int64_t>(objects.size())));
    }
    // Copies the elements out so a whole list can be compared with EXPECT_EQ; an empty list gives
    // an empty vector.
    static std::vector<void*> elements(void* list) {
        std::vector<void*> result(static_cast<size_t>(KZListGetCount(list)));
        KZListGetObjectsInRange(list, KZRange{0, KZListGetCount(list)}, result.data());
        return result;
    }
    static std::string text(KZString* string) { return KZStringGetCStringPtr(string); }
};

using KZCollectionDeathTest = KZCollectionTest;

// "Registered" here means the name resolves back to the same selector through
// KZSelectorFromString; each getter must also return one pointer on every call and have no parent.
TEST_F(KZCollectionTest, SelectorsHaveTheirSizesAndFixedLinesAndAreRegistered) {
    struct Expected {
        KZSelector* (*getter)();
        const char* name;
        uint32_t methods;
        uint32_t line;
    };
    const Expected table[] = {{KZSelector_Collection, "Collection", 3, 4},
                              {KZSelector_KeyedCollection, "KeyedCollection", 6, 5},
                              {KZSelector_List, "List", 13, 6},
                              {KZSelector_Dictionary, "Dictionary", 7, 7},
                              {KZSelector_Set, "Set", 8, 8}};
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.name);
        KZSelector* selector = expected.getter();
        EXPECT_EQ(selector, expected.getter());
        EXPECT_EQ(text(selector->name), expected.name);
        EXPECT_EQ(selector->methodCount, expected.methods);
        EXPECT_EQ(selector->cacheLine, expected.line);
        EXPECT_EQ(selector->parent, nullptr);
        EXPECT_EQ(KZSelectorFromString(KZStringGetConstantString(expected.name, true)), selector);
    }
}

// In reads and counts NULL behaves like an empty collection, and the init wrappers make no object
// from it.
TEST_F(KZCollectionTest, NullCollectionsGiveNeutralAnswers) {
    void* object = str("x");
    void* objects[1] = {nullptr};
    EXPECT_EQ(KZGetCount(nullptr), 0);
    EXPECT_FALSE(KZContainsObject(nullptr, object));
    EXPECT_EQ(KZForeachObject(
                  nullptr, [](void*, void*) { return 1; }, nullptr),
              0);
    EXPECT_EQ(KZGetAnyObject(nullptr), nullptr);
    EXPECT_FALSE(KZContainsKey(nullptr, object));
    EXPECT_EQ(KZForeachKey(
                  nullptr, [](void*, void*) { return 1; }, nullptr),
              0);
    EXPECT_EQ(KZForeachKeyAndObject(
                  nullptr, [](void*, void*, void*) { return 1; }, nullptr),
              0);
    EXPECT_EQ(KZGetAnyKey(nullptr), nullptr);

    EXPECT_EQ(KZListGetCount(nullptr), 0);
    EXPECT_EQ(KZListGetObjectAtIndex(nullptr, 0), nullptr);
    EXPECT_EQ(KZListGetObjectsInRange(nullptr, KZRange{0, 1}, objects), 0);
    EXPECT_EQ(KZListGetFirstObject(nullptr), nullptr);
    EXPECT_EQ(KZListGetLastObject(nullptr), nullptr);
    EXPECT_EQ(KZListGetFirstIndexOfObject(nullptr, object), -1);
    EXPECT_EQ(KZListGetLastIndexOfObject(nullptr, object), -1);
    EXPECT_EQ(KZListGetCountOfObject(nullptr, object), 0);
    EXPECT_FALSE(KZListContainsObject(nullptr, object));
    EXPECT_EQ(KZListGetMember(nullptr, object), nullptr);
    // A NULL list is not equal even to an empty list, unlike the set checks below, where NULL
    // equals NULL and is a subset of, and disjoint from, any set.
    EXPECT_FALSE(KZListEqual(nullptr, list({})));
    EXPECT_EQ(KZListInitWithObjects(nullptr, object, nullptr), nullptr);
    EXPECT_EQ(KZListInitWithCArray(nullptr, objects, 1), nullptr);
    EXPECT_EQ(KZListInitWithObject(nullptr, object), nullptr);
    EXPECT_EQ(KZListInitWithCollection(nullptr, list({})), nullptr);
    EXPECT_EQ(KZListInitSetWithObjects(nullptr, object, nullptr), nullptr);
    EXPECT_EQ(KZListInitSetWithCArray(nullptr, objects, 1), nullptr);
    EXPECT_EQ(KZListInitSetWithCollection(nullptr, list({})), nullptr);

    EXPECT_EQ(KZDictionaryGetCount(nullptr), 0);
    EXPECT_EQ(KZDictionaryGetObject(nullptr, object), nullptr);
    EXPECT_FALSE(KZDictionaryContainsKey(nullptr, object));
    EXPECT_FALSE(KZDictionaryContainsObject(nullptr, object));
    // KZListGetCount also gives 0 for NULL, so this holds whether the key listing for NULL is an
    // empty list or NULL.
    EXPECT_EQ(KZListGetCount(KZDictionaryGetAllKeys(nullptr)), 0);
    EXPECT_EQ(KZListGetCount(KZDictionaryGetAllObjects(nullptr)), 0);
    // The typed getters return the given default unchanged; distinct defaults in each call make
    // that visible.
    EXPECT_EQ(KZDictionaryGetInt32(nullptr, object, 7), 7);
    EXPECT_EQ(KZDictionaryGetInt64(nullptr, object, -7), -7);
    EXPECT_EQ(KZDictionaryGetFloat(nullptr, object, 1.5f), 1.5f);
    EXPECT_EQ(KZDictionaryGetDouble(nullptr, object, 2.5), 2.5);
    EXPECT_EQ(KZDictionaryInitWithKeysAndObjects(nullptr, object, object, nullptr), nullptr);
    EXPECT_EQ(KZDictionaryInitWithDictionary(nullptr, dictionary()), nullptr);
    EXPECT_FALSE(KZDictionaryEqual(nullptr, dictionary()));
    EXPECT_FALSE(KZDictionaryIsSubset(nullptr, dictionary()));

    EXPECT_EQ(KZSetGetCount(nullptr), 0);
    EXPECT_EQ(KZSetGetMember(nullptr, object), nullptr);
    EXPECT_FALSE(KZSetContainsObject(nullptr, object));
    EXPECT_EQ(KZSetInitWithObjects(nullptr, object, nullptr), nullptr);
    EXPECT_EQ(KZSetInitWithCArray(nullptr, objects, 1), nullptr);
    EXPECT_EQ(KZSetInitWithObject(nullptr, object), nullptr);
    EXPECT_EQ(KZSetInitWithCollection(nullptr, list({})), nullptr);
    EXPECT_EQ(KZListGetCount(KZSetGetAllObjects(nullptr)), 0);
    EXPECT_TRUE(KZSetEqualToSet(nullptr, nullptr));
    EXPECT_TRUE(KZSetIsSubsetOfSet(nullptr, set({object})));
    EXPECT_TRUE(KZSetIsDisjointFromSet(nullptr, set({object})));
    EXPECT_EQ(KZListGetCount(KZKeyedCollectionGetSortedKeys(nullptr, KZCompare)), 0);

    // The changing wrappers do nothing, and the number is made all the same.
    KZListAppendObject(nullptr, object);
    KZListAppendCollection(nullptr, list({object}));
    KZListAddObjectToSet(nullptr, object);
    KZListInsertObjectAtIndex(nullptr, object, 0);
    KZListSetObjectAtIndex(nullptr, object, 0);
    KZListExchangeObjects(nullptr, 0, 1);
    KZListReplaceRangeWithCArray(nullptr, KZRange{0, 0}, objects, 1);
    KZListReplaceRangeWithCollection(nullptr, KZRange{0, 0}, list({}));
    KZListRemoveObjectAtIndex(nullptr, 0);
    KZListRemoveObjectsInRange(nullptr, KZRange{0, 1});
    KZListRemoveFirstObject(nullptr);
    KZListRemoveLastObject(nullptr);
    KZListRemoveObject(nullptr, object);
    KZListRemoveAllObjects(nullptr);
    KZListSort(nullptr, KZCompare);
    KZListReverse(nullptr);
    KZListShuffle(nullptr);
    KZDictionaryInsertObject(nullptr, object, object, KZInsertAlways);
    KZDictionarySetObject(nullptr, object, object);
    KZDictionaryReplaceObject(nullptr, object, object);
    KZDictionaryAddObject(nullptr, object, object);
    KZDictionarySetInt32(nullptr, object, 1);
    KZDictionarySetInt64(nullptr, object, 1);
    KZDictionarySetFloat(nullptr, object, 1);
    KZDictionarySetDouble(nullptr, object, 1);
    KZDictionaryInsertDictionary(nullptr, dictionary(), KZInsertAlways);
    KZDictionaryRemoveObject(nullptr, object);
    KZDictionaryRemoveAllObjects(nullptr);
    KZSetAddObject(nullptr, object);
    KZSetRemoveObject(nullptr, object);
    KZSetRemoveAllObjects(nullptr);
    KZSetUnion(nullptr, list({object}));
    KZSetMinus(nullptr, list({object}));
    KZSetIntersect(nullptr, set({object}));
}

// The threadsafe style re-runs the test binary up to the death statement instead of forking the
// live process, which matters once other tests have started threads.
TEST_F(KZCollectionDeathTest, AnObjectWithoutTheInterfaceEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* plain = KZAutorelease(KZInit(KZAlloc(KZObjectClass(), 0)));
    // Only this regex is anchored at both ends, pinning the whole message including its trailing
    // newline; the others match just the interface name.
    EXPECT_EXIT(KZGetCount(plain), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZRuntime: Interface 'Collection' is not defined for class 'KZObject'\n$");
    EXPECT_EXIT(KZListGetFirstIndexOfObject(plain, nullptr), testing::KilledBySignal(SIGABRT),
                "Interface 'List' is not defined");
    EXPECT_EXIT(KZDictionaryGetObject(plain, plain), testing::KilledBySignal(SIGABRT),
                "Interface 'Dictionary' is not defined");
    // The first argument is a real set, so the abort comes from the second argument lacking Set.
    EXPECT_EXIT(KZSetEqualToSet(set({}), plain), testing::KilledBySignal(SIGABRT),
                "Interface 'Set' is not defined");
    // KZGetAnyKey names KeyedCollection, not Collection, as the missing interface.
    EXPECT_EXIT(KZGetAnyKey(plain), testing::KilledBySignal(SIGABRT),
                "Interface 'KeyedCollection' is not defined");
}

TEST_F(KZCollectionTest, TheFourComparisonsFallBackForObjectsThatAreNoCollections) {
    void* plain = KZAutorelease(KZInit(KZAlloc(KZObjectClass(), 0)));
    void* items = list({str("a")});
    void* entries = dictionary();
    EXPECT_FALSE(KZListEqual(items, plain));
    EXPECT_FALSE(KZListEqual(items, nullptr));
    // With a non-list on the right, KZListCompare falls back to KZPointerCompare of the two
    // addresses, while a NULL left side orders first with -1.
    EXPECT_EQ(KZListCompare(items, plain), KZPointerCompare(items, plain));
    EXPECT_EQ(KZListCompare(nullptr, items), -1);
    EXPECT_FALSE(KZDictionaryEqual(entries, plain));
    // plain is no dictionary, so it is not a subset of anything.
    EXPECT_FALSE(KZDictionaryIsSubset(plain, entries));
    EXPECT_TRUE(KZDictionaryIsSubset(entries, plain)); // nothing to find
}

TEST_F(KZCollectionTest, SearchesFindEqualElementsAndNullElements) {
    void* a = str("a");
    // Index 0 holds a, 1 NULL, 2 "b", 3 an equal but distinct "a", and 4 NULL.
    void* items = list({a, nullptr, str("b"), str("a"), nullptr});
    EXPECT_EQ(KZListGetFirstIndexOfObject(items, nullptr), 1);
    EXPECT_EQ(KZListGetLastIndexOfObject(items, nullptr), 4);
    EXPECT_EQ(KZListGetFirstIndexOfObject(list({a}), nullptr), -1);
    // Searches go by equality, so a fresh "a" finds index 0 from the front and 3 from the back,
    // and the count covers both.
    EXPECT_EQ(KZListGetFirstIndexOfObject(items, str("a")), 0);
    EXPECT_EQ(KZListGetLastIndexOfObject(items, str("a")), 3);
    EXPECT_EQ(KZListGetCountOfObject(items, str("a")), 2);
    EXPECT_EQ(KZListGetFirstIndexOfObject(items, str("c")), -1);
    EXPECT_TRUE(KZListContainsObject(items, str("b")));
    EXPECT_TRUE(KZContainsObject(items, str("b")));
    EXPECT_EQ(KZListGetMember(items, str("a")), a); // the stored instance, not the argument
    EXPECT_EQ(KZListGetFirstObject(items), a);
    // The last element is NULL, so this answer looks the same as the empty list's on the next
    // line.
    EXPECT_EQ(KZListGetLastObject(items), nullptr);
    EXPECT_EQ(KZListGetFirstObject(list({})), nullptr);
    // For an array, KZGetAnyObject gives the first element here.
    EXPECT_EQ(KZGetAnyObject(items), a);
    EXPECT_EQ(KZGetAnyObject(list({})), nullptr);
}

TEST_F(KZCollectionTest, RemoveObjectTakesEveryEqualElement) {
    void* x = str("x");
    void* y = str("y");
    // x appears twice by identity and once as an equal copy; the single call removes all three.
    void* items = list({x, str("x"), y, x});
    KZListRemoveObject(items, str("x"));
    EXPECT_EQ(elements(items), std::vector<void*>{y});

    // The element itself as the argument, held by nothing but the list: it outlives its first
    // removal until the walk ends.
    void* only = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "z");
    void* owner = list({only, only, y});
    KZRelease(only);
    // The argument is the object stored at index 0, so removing that slot could free it while
    // later elements are still compared with it.
    KZListRemoveObject(owner, KZListGetObjectAtIndex(owner, 0));
    EXPECT_EQ(elements(owner), std::vector<void*>{y});
}

TEST_F(KZCollectionTest, ChangesThroughTheListInterface) {
    void* a = str("a");
    void* b = str("b");
    void* c = str("c");
    void* items = list({});
    KZListAppendObject(items, a);
    KZListAppendCollection(items, list({b, c}));
    EXPECT_EQ(elements(items), (std::vector<void*>{a, b, c}));
    // Exchanging 0 and 2 turns a, b, c into c, b, a.
    KZListExchangeObjects(items, 0, 2);
    EXPECT_EQ(elements(items), (std::vector<void*>{c, b, a}));
    // Inserting NULL at 1 gives c, NULL, b, a; setting index 0 to a then gives a, NULL, b, a.
    KZListInsertObjectAtIndex(items, nullptr, 1);
    KZListSetObjectAtIndex(items, a, 0);
    EXPECT_EQ(elements(items), (std::vector<void*>{a, nullptr, b, a}));
    // Removing both ends leaves NULL, b.
    KZListRemoveFirstObject(items);
    KZListRemoveLastObject(items);
    EXPECT_EQ(elements(items), (std::vector<void*>{nullptr, b}));
    // AddObjectToSet skips the equal "b" and appends c.
    KZListAddObjectToSet(items, str("b"));
    KZListAddObjectToSet(items, c);
    EXPECT_EQ(elements(items), (std::vector<void*>{nullptr, b, c}));
    // KZRange is location then length: {0, 2} replaces NULL and b with a, leaving a, c.
    KZListReplaceRangeWithCArray(items, KZRange{0, 2}, &a, 1);
    EXPECT_EQ(elements(items), (std::vector<void*>{a, c}));
    // A zero-length range inserts, so b goes in at 1, giving a, b, c before the reverse sort.
    KZListReplaceRangeWithCollection(items, KZRange{1, 0}, list({b}));
    KZListSort(items, KZReverseCompare);
    EXPECT_EQ(elements(items), (std::vector<void*>{c, b, a}));
    KZListReverse(items);
    EXPECT_EQ(elements(items), (std::vector<void*>{a, b, c}));
    // Removing {0, 1} drops a, leaving b, c; removing index 1 then drops c.
    KZListRemoveObjectsInRange(items, KZRange{0, 1});
    KZListRemoveObjectAtIndex(items, 1);
    EXPECT_EQ(elements(items), std::vector<void*>{b});
    KZListRemoveAllObjects(items);
    EXPECT_EQ(KZListGetCount(items), 0);
    // Removing from an empty list does nothing.
    KZListRemoveFirstObject(items);
    KZListRemoveLastObject(items);
    EXPECT_EQ(KZListGetCount(items), 0);
}

TEST_F(KZCollectionTest, ListsCompareElementByElementThenByLength) {
    void* a = str("a");
    void* b = str("b");
    struct Case {
        void* left;
        void* right;
        int32_t order;
        bool equal;
    };
    // Elements decide before length: [b] follows [a, b] because b > a at index 0, while [a]
    // precedes ["a", b] only because it is the shorter prefix. NULL elements compare equal to each
    // other.
    const Case table[] = {
        {list({a}), list({str("a"), b}), -1, false},
        {list({a, b}), list({a}), 1, false},
        {list({}), list({}), 0, true},
        {list({a, b}), list({str("a"), str("b")}), 0, true},
        {list({b}), list({a, b}), 1, false},
        {list({nullptr, a}), list({nullptr, a}), 0, true},
    };
    for (const Case& c : table) {
        EXPECT_EQ(KZListCompare(c.left, c.right), c.order) << text(KZCollectionGetDescription(c.left));
        EXPECT_EQ(KZListEqual(c.left, c.right), c.equal) << text(KZCollectionGetDescription(c.left));
        // KZEqual on two lists gives the same answer as KZListEqual.
        EXPECT_EQ(KZEqual(c.left, c.right), c.equal);
    }
    // Equal arrays are still told apart by their hashes: lists hash by address.
    void* left = list({a, b});
    void* right = list({a, b});
    EXPECT_TRUE(KZListEqual(left, right));
    EXPECT_EQ(KZHash(left), KZPointerHash(left));
    EXPECT_NE(KZHash(left), KZHash(right));
}

TEST_F(KZCollectionTest, SetStyleInitsCollapseEqualObjects) {
    void* a = str("a");
    void* b = str("b");
    void* objects[] = {a, b, str("a")};
    // Three inputs, two of them equal strings, give two elements.
    void* collapsed = KZAutorelease(KZListInitSetWithCArray(KZAlloc(KZMutableListClass(), 0), objects, 3));
    // The set's walk order, not the argument order; of two equal objects the one the set keeps.
    EXPECT_EQ(KZListGetCount(collapsed), 2);
    EXPECT_TRUE(KZListContainsObject(collapsed, a));
    EXPECT_TRUE(KZListContainsObject(collapsed, b));
    // The result is of the default mutable list class, KZMutableArray, not of a set class.
    EXPECT_TRUE(KZIsMemberOfClass(collapsed, KZMutableArrayClass()));

    void* fromArguments =
        KZAutorelease(KZListInitSetWithObjects(KZAlloc(KZMutableListClass(), 0), a, str("a"), b, nullptr));
    EXPECT_EQ(KZListGetCount(fromArguments), 2);
    void* fromCollection =
        KZAutorelease(KZListInitSetWithCollection(KZAlloc(KZMutableListClass(), 0), list({b, str("b"), b})));
    // The same b twice plus an equal copy collapse to the single instance b.
    EXPECT_EQ(elements(fromCollection), std::vector<void*>{b});
    // The non-set init keeps duplicates, in argument order.
    void* plain = KZAutorelease(KZListInitWithObjects(KZAlloc(KZMutableListClass(), 0), a, a, nullptr));
    EXPECT_EQ(elements(plain), (std::vector<void*>{a, a}));
}

TEST_F(KZCollectionTest, InsertPoliciesOnPresentAndAbsentKeys) {
    struct Case {
        void (*insert)(void*, void*, void*);
        const char* name;
        bool replacesPresent;
        bool addsAbsent;
    };
    // set replaces and adds, replace only changes keys already present, and add only fills absent
    // ones.
    const Case table[] = {{KZDictionarySetObject, "set", true, true},
                          {KZDictionaryReplaceObject, "replace", true, false},
                          {KZDictionaryAddObject, "add", false, true}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        void* entries = dictionary();
        void* old = str("old");
        void* fresh = str("new");
        KZDictionarySetObject(entries, str("k"), old);
        c.insert(entries, str("k"), fresh);
        EXPECT_EQ(KZDictionaryGetObject(entries, str("k")), c.replacesPresent ? fresh : old);
        c.insert(entries, str("absent"), fresh);
        EXPECT_EQ(KZDictionaryGetObject(entries, str("absent")), c.addsAbsent ? fresh : nullptr);
        // The count reaches 2 only when the absent key was added next to k.
        EXPECT_EQ(KZDictionaryGetCount(entries), c.addsAbsent ? 2 : 1);
    }
}

TEST_F(KZCollectionTest, ContainsKeyAndContainsObjectFollowTheirOwnRules) {
    void* entries = dictionary();
    void* value = str("v");
    KZDictionarySetObject(entries, str("k"), value);
    // A key stored with a NULL object is not reported by KZDictionaryContainsKey.
    KZDictionarySetObject(entries, str("nothing"), nullptr);
    EXPECT_TRUE(KZDictionaryContainsKey(entries, str("k")));
    EXPECT_TRUE(KZContainsKey(entries, str("k")));
    EXPECT_FALSE(KZDictionaryContainsKey(entries, str("nothing")));
    // Object containment in a dictionary goes by identity, so only value itself is found.
    EXPECT_TRUE(KZDictionaryContainsObject(entries, value));
    EXPECT_FALSE(KZDictionaryContainsObject(entries, str("v"))); // equal but another object
    EXPECT_FALSE(KZContainsObject(entries, str("v")));

    void* member = str("m");
    void* members = set({member});
    // Set membership goes by equality instead: adding an equal copy keeps the count at 1 and keeps
    // the original member.
    EXPECT_TRUE(KZSetContainsObject(members, str("m")));
    KZSetAddObject(members, str("m"));
    EXPECT_EQ(KZSetGetCount(members), 1);
    EXPECT_EQ(KZSetGetMember(members, str("m")), member);
}

TEST_F(KZCollectionTest, DictionaryListingsNumbersAndMerging) {
    void* entries = dictionary();
    KZDictionarySetInt32(entries, str("i"), -3);
    // 1 << 40 does not fit in 32 bits, so the int64 pair gets a value that needs the wider type.
    KZDictionarySetInt64(entries, str("l"), 1LL << 40);
    KZDictionarySetFloat(entries, str("f"), 0.5f);
    KZDictionarySetDouble(entries, str("d"), 2.25);
    EXPECT_EQ(KZDictionaryGetInt32(entries, str("i"), 0), -3);
    EXPECT_EQ(KZDictionaryGetInt64(entries, str("l"), 0), 1LL << 40);
    EXPECT_EQ(KZDictionaryGetFloat(entries, str("f"), 0), 0.5f);
    EXPECT_EQ(KZDictionaryGetDouble(entries, str("d"), 0), 2.25);
    EXPECT_EQ(KZDictionaryGetInt32(entries, str("absent"), 9), 9);
    // The typed setters store KZNumber objects, which the plain getter returns.
    EXPECT_TRUE(KZIsKindOfClass(KZDictionaryGetObject(entries, str("i")), KZNumberClass()));

    void* keys = KZDictionaryGetAllKeys(entries);
    void* objects = KZDictionaryGetAllObjects(entries);
    ASSERT_EQ(KZListGetCount(keys), 4);
    ASSERT_EQ(KZListGetCount(objects), 4);
    // AllKeys and AllObjects come out in matching order, so index i of one pairs with index i of
    // the other.
    for (int64_t index = 0; index < 4; index++) {
        EXPECT_EQ(KZDictionaryGetObject(entries, KZListGetObjectAtIndex(keys, index)),
                  KZListGetObjectAtIndex(objects, index));
    }

    void* other = dictionary();
    KZDictionarySetObject(other, str("i"), str("replaced"));
    KZDictionarySetObject(other, str("new"), str("added"));
    void* kept = KZDictionaryGetObject(entries, str("i"));
    // IfNotFound keeps the existing object under i and adds only new, so the count goes from 4 to
    // 5.
    KZDictionaryInsertDictionary(entries, other, KZInsertIfNotFound);
    EXPECT_EQ(KZDictionaryGetObject(entries, str("i")), kept);
    EXPECT_EQ(KZDictionaryGetCount(entries), 5);
    // Always then overwrites i with the object from other.
    KZDictionaryInsertDictionary(entries, other, KZInsertAlways);
    EXPECT_TRUE(KZEqual(KZDictionaryGetObject(entries, str("i")), str("replaced")));

    void* copy =
        KZAutorelease(KZDictionaryInitWithDictionary(KZAlloc(KZMutableDictionaryClass(), 0), entries));
    EXPECT_TRUE(KZDictionaryEqual(copy, entries));
    KZDictionaryRemoveObject(copy, str("new"));
    EXPECT_EQ(KZDictionaryGetCount(copy), 4);
    KZDictionaryRemoveAllObjects(copy);
    EXPECT_EQ(KZDictionaryGetCount(copy), 0);
}

TEST_F(KZCollectionTest, DictionaryEqualityAndSubsets) {
    void* small = KZAutorelease(KZDictionaryInitWithKeysAndObjects(KZAlloc(KZMutableDictionaryClass(), 0),
                                                                   str("a"), str("1"), nullptr));
    void* same = KZAutorelease(KZDictionaryInitWithKeysAndObjects(KZAlloc(KZMutableDictionaryClass(), 0),
                                                                  str("a"), str("1"), nullptr));
    void* large = KZAutorelease(KZDictionaryInitWithKeysAndObjects(
        KZAlloc(KZMutableDictionaryClass(), 0), str("a"), str("1"), str("b"), str("2"), nullptr));
    void* differs = KZAutorelease(KZDictionaryInitWithKeysAndObjects(KZAlloc(KZMutableDictionaryClass(), 0),
                                                                     str("a"), str("9"), nullptr));
    EXPECT_TRUE(KZDictionaryEqual(small, same));
    EXPECT_TRUE(KZEqual(small, same));
    EXPECT_FALSE(KZDictionaryEqual(small, large));
    EXPECT_FALSE(KZDictionaryEqual(small, differs));
    // Subset means every key of the first is present in the second with an equal object: small
    // fits in large, but not in differs, whose a maps to "9".
    EXPECT_TRUE(KZDictionaryIsSubset(small, large));
    EXPECT_FALSE(KZDictionaryIsSubset(large, small));
    EXPECT_FALSE(KZDictionaryIsSubset(small, differs));
    // Against NULL, only an empty dictionary counts as a subset.
    EXPECT_FALSE(KZDictionaryIsSubset(small, nullptr));
    EXPECT_TRUE(KZDictionaryIsSubset(dictionary(), nullptr));
}

TEST_F(KZCollectionTest, SetAlgebraWithNullAndEmptySets) {
    void* empty = set({});
    void* one = set({str("a")});
    // NULL acts as the empty set in all three comparisons.
    EXPECT_TRUE(KZSetEqualToSet(nullptr, empty));
    EXPECT_TRUE(KZSetEqualToSet(empty, nullptr));
    EXPECT_FALSE(KZSetEqualToSet(one, nullptr));
    EXPECT_TRUE(KZSetIsSubsetOfSet(empty, nullptr));
    EXPECT_FALSE(KZSetIsSubsetOfSet(one, nullptr));
    EXPECT_TRUE(KZSetIsDisjointFromSet(one, nullptr));

    void* ab = set({str("a"), str("b")});
    void* ba = set({str("b"), str("a")});
    void* bc = set({str("b"), str("c")});
    EXPECT_TRUE(KZSetEqualToSet(ab, ba));
    EXPECT_FALSE(KZSetEqualToSet(ab, bc));
    EXPECT_TRUE(KZSetIsSubsetOfSet(one, ab));
    EXPECT_FALSE(KZSetIsSubsetOfSet(ab, one));
    EXPECT_FALSE(KZSetIsDisjointFromSet(ab, bc));
    EXPECT_TRUE(KZSetIsDisjointFromSet(one, bc));
    EXPECT_EQ(KZListGetCount(KZSetGetAllObjects(ab)), 2);
}

TEST_F(KZCollectionTest, UnionMinusAndIntersect) {
    void* members = set({str("a"), str("b")});
    // Union adds only c, giving {a, b, c}.
    KZSetUnion(members, list({str("b"), str("c")}));
    EXPECT_TRUE(KZSetEqualToSet(members, set({str("a"), str("b"), str("c")})));
    // Minus drops a and ignores the absent x, giving {b, c}.
    KZSetMinus(members, list({str("a"), str("x")}));
    EXPECT_TRUE(KZSetEqualToSet(members, set({str("b"), str("c")})));
    // Intersect with {c, d} keeps c only; intersecting with NULL keeps nothing.
    KZSetIntersect(members, set({str("c"), str("d")}));
    EXPECT_TRUE(KZSetEqualToSet(members, set({str("c")})));
    KZSetIntersect(members, nullptr);
    EXPECT_EQ(KZSetGetCount(members), 0);

    void* self = set({str("a"), str("b"), str("c")});
    // Minus with the set itself as the argument must still remove every element.
    KZSetMinus(self, self);
    EXPECT_EQ(KZSetGetCount(self), 0);

    // A list is a set too: the same algorithms through its own Set slots.
    void* items = list({str("a"), str("b")});
    // Union into the list adds c but no second b, giving 3 elements.
    KZSetUnion(items, set({str("b"), str("c")}));
    EXPECT_EQ(KZListGetCount(items), 3);
    KZSetIntersect(items, set({str("a"), str("c")}));
    EXPECT_TRUE(KZSetEqualToSet(items, set({str("a"), str("c")})));
    KZSetRemoveAllObjects(items);
    EXPECT_EQ(KZListGetCount(items), 0);
}

TEST_F(KZCollectionTest, DescriptionsByteForByte) {
    // The first line holds the class name, the count and "objects = (", each element sits on its
    // own line indented four spaces with a comma after all but the last, and ")" stands alone on
    // the last line.
    EXPECT_EQ(text(KZGetDescription(list({str("a"), str("b")}))),
              "KZMutableArray, 2 objects = (\n    \"a\",\n    \"b\"\n)");
    EXPECT_EQ(text(KZGetDescription(list({}))), "KZMutableArray, 0 objects = (\n)");
    // NULL prints as null, numbers bare, and strings in double quotes, so the empty string shows
    // as two quotes.
    EXPECT_EQ(text(KZCollectionGetDescription(list({nullptr, number(5), str("")}))),
              "KZMutableArray, 3 objects = (\n    null,\n    5,\n    \"\"\n)");
    void* fixed = KZAutorelease(KZListInitWithObject(KZAlloc(KZArrayClass(), 0), str("x")));
    // A nested collection is not indented further: its elements get the same four spaces, and its
    // closing parenthesis starts a line.
    EXPECT_EQ(text(KZCollectionGetDescription(list({fixed}))),
              "KZMutableArray, 1 objects = (\n    KZArray, 1 objects = (\n    \"x\"\n)\n)");

    void* entries = dictionary();
    KZDictionarySetObject(entries, str("k"), str("v"));
    // Dictionary entries print as key = object.
    EXPECT_EQ(text(KZGetDescription(entries)), "KZMutablehashTable, 1 objects = (\n    \"k\" = \"v\"\n)");
    void* numbered = dictionary();
    KZDictionarySetObject(numbered, number(2), nullptr);
    EXPECT_EQ(text(KZKeyedCollectionGetDescription(numbered)),
              "KZMutablehashTable, 1 objects = (\n    2 = null\n)");
    EXPECT_EQ(text(KZKeyedCollectionGetDescription(dictionary())), "KZMutablehashTable, 0 objects = (\n)");
    // Both description functions return NULL for NULL rather than a string.
    EXPECT_EQ(KZCollectionGetDescription(nullptr), nullptr);
    EXPECT_EQ(KZKeyedCollectionGetDescription(nullptr), nullptr);
}

TEST_F(KZCollectionTest, ACollectionThatContainsItselfIsNamedByItsClassWhereItRecurs) {
    void* outer = list({str("a")});
    void* inner = dictionary();
    KZDictionarySetObject(inner, str("back"), outer);
    KZListAppendObject(outer, inner);
    KZListAppendObject(outer, outer);
    // Where a collection recurs inside its own description, whether directly or through inner,
    // only its class name is printed in place of its contents.
    EXPECT_EQ(
        text(KZGetDescription(outer)),
        "KZMutableArray, 3 objects = (\n    \"a\",\n    KZMutablehashTable, 1 objects = (\n    \"back\" = "
        "KZMutableArray\n),\n    KZMutableArray\n)");
    // The cycles hold references; breaking them lets the containers go.
    KZDictionaryRemoveAllObjects(inner);
    KZListRemoveAllObjects(outer);
}

TEST_F(KZCollectionTest, SortedKeysArePairsInKeyOrder) {
    void* entries = dictionary();
    // Each key maps to the number for its first character's code, so each pair's object can be
    // checked against its key.
    for (const char* key : {"c", "a", "b"})
        KZDictionarySetObject(entries, str(key), number(key[0]));
    // Keys go in as c, a, b; KZCompare orders them a, b, c.
    void* sorted = KZKeyedCollectionGetSortedKeys(entries, KZCompare);
    ASSERT_EQ(KZListGetCount(sorted), 3);
    const char* expected[] = {"a", "b", "c"};
    for (int64_t index = 0; index < 3; index++) {
        // Each entry is a KZPair with the key first and its object second.
        KZPair* pair = static_cast<KZPair*>(KZListGetObjectAtIndex(sorted, index));
        ASSERT_TRUE(KZIsKindOfClass(pair, KZPairClass()));
        EXPECT_EQ(text(static_cast<KZString*>(KZPairGetFirstObject(pair))), expected[index]);
        EXPECT_EQ(KZNumberGetInt32(static_cast<KZNumber*>(KZPairGetSecondObject(pair))), expected[index][0]);
    }
}

TEST_F(KZCollectionTest, DefaultClassSlotsTakeAnyClassAndNullRestores) {
    struct Slot {
        KZClass* (*getter)();
        void (*setter)(KZClass*);
        KZClass* (*builtIn)();
    };
    // The set and dictionary slots share the same built-in hash-table classes.
    const Slot table[] = {
        {KZListClass, KZSetDefaultListClass, KZArrayClass},
        {KZMutableListClass, KZSetDefaultMutableListClass, KZMutableArrayClass},
        {KZDictionaryClass, KZSetDefaultDictionaryClass, KZHashTableClass},
        {KZMutableDictionaryClass, KZSetDefaultMutableDictionaryClass, KZMutableHashTableClass},
        {KZSetClass, KZSetDefaultSetClass, KZHashTableClass},
        {KZMutableSetClass, KZSetDefaultMutableSetClass, KZMutableHashTableClass}};
    for (const Slot& slot : table) {
        EXPECT_EQ(slot.getter(), slot.builtIn());
        // The setter takes KZPairClass, which is no collection class, and the getter then returns
        // it.
        slot.setter(KZPairClass());
        EXPECT_EQ(slot.getter(), KZPairClass());
        // nullptr restores the built-in class, so the loop leaves every slot as it found it for
        // later tests.
        slot.setter(nullptr);
        EXPECT_EQ(slot.getter(), slot.builtIn());
    }
}

TEST_F(KZCollectionTest, KeysAreStoredAsImmutableCopiesAndKeptOnReplace) {
    void* entries = dictionary();
    // A mutable copy, autoreleased so the pool frees it.
    KZString* key = KZStringMutableCopy(static_cast<KZString*>(str("k")));
    KZAutorelease(key);
    // Not autoreleased; it is released by hand at the end.
    void* old = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "old");
    KZDictionarySetObject(entries, key, old);
    // Sampled while old is stored, for comparison after the replace.
    const uint32_t held = countWordOf(old);
    void* stored = KZGetAnyKey(entries);
    // The dictionary stores its own key object rather than key itself, and that object is not a
    // mutable string.
    EXPECT_NE(stored, key);
    EXPECT_FALSE(KZIsKindOfClass(stored, KZMutableStringClass()));
    // Changing the caller's key afterwards leaves the stored key as "k": lookup by "k" still
    // succeeds, and lookup by the changed text fails.
    KZStringSetCString(key, "changed");
    EXPECT_NE(KZDictionaryGetObject(entries, str("k")), nullptr);
    EXPECT_EQ(KZDictionaryGetObject(entries, key), nullptr);

    KZDictionaryReplaceObject(entries, str("k"), str("new"));
    // Replacing lowers countWordOf(old) by one, and the stored key instance stays instead of being
    // swapped for the new "k".
    EXPECT_EQ(countWordOf(old), held - 1);
    EXPECT_EQ(KZGetAnyKey(entries), stored);
    KZRelease(old);
}

TEST_F(KZCollectionTest, EachThreadHasItsOwnDictionary) {
    // This thread already has a thread context, since the first call gives a non-NULL mutable
    // dictionary and repeats it.
    void* mine = KZGetCurrentThreadDictionary();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(KZGetCurrentThreadDictionary(), mine);
    EXPECT_TRUE(KZIsKindOfClass(mine, KZMutableDictionaryClass()));

    void* theirs = nullptr;
    bool stable = false;
    std::thread other([&] {
        // A fresh std::thread has no context until one is allocated and made current, and the
        // context is unset before it is freed.
        KZThreadContext* context = KZAllocThreadContext();
        KZSetCurrentThreadContext(context);
        theirs = KZGetCurrentThreadDictionary();
        // theirs and stable are written before join and read only after it, which orders the
        // access.
        stable = KZGetCurrentThreadDictionary() == theirs;
        KZSetCurrentThreadContext(nullptr);
        KZFreeThreadContext(context);
    });
    other.join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_TRUE(stable);
}

TEST_F(KZCollectionTest, NestedCollectionsReleaseEverything) {
    // Made with a bare Init and released at the end, so its teardown runs inside the test instead
    // of at the pool pop.
    void* outer = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    for (int32_t round = 0; round < 4; round++) {
        // Each level is made with an owning init, stored in its parent and then released, so from
        // then on the test counts on the containers' own references to keep branch, middle and
        // leaves alive.
        void* leaves =
            KZListInitWithObjects(KZAlloc(KZMutableListClass(), 0), number(round), str("x"), nullptr);
        void* middle = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
        KZDictionarySetObject(middle, str("leaves"), leaves);
        void* branch = KZListInitWithObject(KZAlloc(KZMutableListClass(), 0), middle);
        KZDictionarySetObject(outer, number(round), branch);
        KZRelease(branch);
        KZRelease(middle);
        KZRelease(leaves);
    }
    EXPECT_EQ(KZDictionaryGetCount(outer), 4);
    // This single release must tear down four levels of nesting; nothing is checked afterward.
    KZRelease(outer);
}

} // namespace
