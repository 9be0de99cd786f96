// Hash tables as dictionaries and sets: descriptions, the insert policies on present and absent
// keys, copied keys that stay on replace, identity against equality, the class checks and the
// requirements, copies, the Property interface, and nested containers released without leaks.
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
#include "runtime/KZInterface.h"
#include "runtime/KZNumber.h"
#include "runtime/KZPair.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies exactly the byte length, so the description and stored keys compare as exact texts.
std::string hashTableText(void* string) {
    KZString* value = static_cast<KZString*>(string);
    return std::string(KZStringGetCStringPtr(value), static_cast<size_t>(KZStringGetByteLength(value)));
}

KZString* hashTableConstant(const char* hashTableText) {
    return KZStringGetConstantString(hashTableText, true);
}

// A freshly allocated immutable string, distinct from any constant with the same text, for tests
// where identity or reference counts matter.
KZOwned<KZString> hashTableNewString(const char* hashTableText) {
    return own<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), hashTableText));
}

// Keeps only the reference-count bits, so tests can count the table's references on keys and
// objects.
uint32_t hashTableCountOf(const void* object) {
    return countWordOf(object) & KZObjectCountMask;
}

// The class passed in decides whether the table is mutable.
KZOwned<KZHashTable> newTable(KZClass* cls) {
    return own<KZHashTable>(KZInit(KZAlloc(cls, 0)));
}

// Each test runs inside an autorelease pool that is drained before the recorder stops.
class KZHashTableTest : public ChannelRecorderTest {
protected:
    void SetUp() override {
        ChannelRecorderTest::SetUp();
        KZPushAutoreleasePool();
    }
    void TearDown() override {
        KZPopAutoreleasePool();
        ChannelRecorderTest::TearDown();
    }

    KZString* k = hashTableConstant("k");
    KZString* v = hashTableConstant("v");
};

// The description and the registry both use the mutable class's name with a lower-case h;
// dictionary and set classes are these same two hash table classes.
TEST_F(KZHashTableTest, TheMutableClassIsNamedWithALowerCaseH) {
    auto table = newTable(KZMutableHashTableClass());
    KZDictionarySetObject(table.get(), k, v);
    EXPECT_EQ(hashTableText(KZGetDescription(table.get())),
              "KZMutablehashTable, 1 objects = (\n    \"k\" = \"v\"\n)");
    EXPECT_EQ(KZClassFromCString("KZMutablehashTable"), KZMutableHashTableClass());
    EXPECT_EQ(KZClassFromCString("KZHashTable"), KZHashTableClass());
    EXPECT_EQ(KZDictionaryClass(), KZHashTableClass());
    EXPECT_EQ(KZMutableDictionaryClass(), KZMutableHashTableClass());
    EXPECT_EQ(KZSetClass(), KZHashTableClass());
    EXPECT_EQ(KZMutableSetClass(), KZMutableHashTableClass());

    // Each mutating call on the immutable class reports one error and changes nothing: insert and
    // remove name the expected mutable class, the dictionary setter reports an immutable-access
    // error, and the count stays zero.
    auto frozen = newTable(KZHashTableClass());
    KZHashTableInsertObject(frozen.get(), k, v, KZInsertAlways);
    KZHashTableRemoveObject(frozen.get(), k);
    KZDictionarySetObject(frozen.get(), k, v);
    EXPECT_EQ(texts(RecordedChannel::Error),
              (std::vector<std::string>{
                  "ERROR: KZHashTableInsertObject: Expected kind of class KZMutablehashTable, received "
                  "KZHashTable\n",
                  "ERROR: KZHashTableRemoveObject: Expected kind of class KZMutablehashTable, received "
                  "KZHashTable\n",
                  "ERROR: KZImmutableObjectAccessError: Trying to modify an instance of immutable class "
                  "KZHashTable\n"}));
    EXPECT_EQ(KZDictionaryGetCount(frozen.get()), 0);
}

TEST_F(KZHashTableTest, ThePoliciesOnPresentAndAbsentKeys) {
    // insert is the dictionary entry point under test, and addsAbsent says whether a missing key
    // gets added.
    struct Case {
        const char* name;
        void (*insert)(void*, void*, void*);
        const char* present; // the object under a present key afterwards
        bool addsAbsent;
    };
    // set writes in both cases, replace changes only present keys, and add keeps the present
    // object and adds only missing keys.
    const Case cases[] = {
        {"set", KZDictionarySetObject, "new", true},
        {"replace", KZDictionaryReplaceObject, "new", false},
        {"add", KZDictionaryAddObject, "old", true},
    };
    KZString* old = hashTableConstant("old");
    KZString* fresh = hashTableConstant("new");
    for (const Case& item : cases) {
        // Each case starts from a table holding k to old; the initialiser's argument list ends
        // with nullptr.
        auto table = own<KZHashTable>(
            KZDictionaryInitWithKeysAndObjects(KZAlloc(KZMutableHashTableClass(), 0), k, old, nullptr));
        item.insert(table.get(), k, fresh);
        EXPECT_EQ(hashTableText(KZDictionaryGetObject(table.get(), k)), item.present) << item.name;
        // v is not yet a key, so this tests the absent-key half of the policy.
        item.insert(table.get(), v, fresh);
        EXPECT_EQ(KZDictionaryContainsKey(table.get(), v), item.addsAbsent) << item.name;
        EXPECT_EQ(KZDictionaryGetCount(table.get()), item.addsAbsent ? 2 : 1) << item.name;
    }
}

TEST_F(KZHashTableTest, AKeyStoredWithNullIsAbsent) {
    auto table = newTable(KZMutableHashTableClass());
    // A null object still makes an entry that is counted and returned by GetAnyKey, but both
    // containment checks report the key as absent.
    KZDictionarySetObject(table.get(), k, nullptr);
    EXPECT_EQ(KZDictionaryGetCount(table.get()), 1);
    EXPECT_FALSE(KZDictionaryContainsKey(table.get(), k));
    EXPECT_FALSE(KZContainsKey(table.get(), k));
    EXPECT_EQ(KZGetAnyKey(table.get()), k);
}

TEST_F(KZHashTableTest, ADictionaryFindsObjectsByIdentityAndASetByEquality) {
    auto object = hashTableNewString("member");
    auto equal = hashTableNewString("member");
    auto dictionary = newTable(KZMutableHashTableClass());
    // The dictionary's object search compares by identity, so an equal but distinct string is not
    // found.
    KZDictionarySetObject(dictionary.get(), k, object.get());
    EXPECT_TRUE(KZDictionaryContainsObject(dictionary.get(), object.get()));
    EXPECT_FALSE(KZDictionaryContainsObject(dictionary.get(), equal.get()));
    EXPECT_FALSE(KZContainsObject(dictionary.get(), equal.get()));

    auto set = newTable(KZMutableHashTableClass());
    KZSetAddObject(set.get(), object.get());
    EXPECT_EQ(hashTableCountOf(object.get()), 4u); // the caller, the dictionary, and the set twice
    // Adding an equal member keeps the count at one and takes no reference on equal; probing with
    // equal returns the first object.
    KZSetAddObject(set.get(), equal.get());
    EXPECT_EQ(KZSetGetCount(set.get()), 1);
    EXPECT_TRUE(KZSetContainsObject(set.get(), equal.get()));
    EXPECT_EQ(KZSetGetMember(set.get(), equal.get()), object.get());
    EXPECT_EQ(hashTableCountOf(equal.get()), 1u);
    // Removing by the equal probe removes the stored member, leaving object with the caller's and
    // the dictionary's references.
    KZSetRemoveObject(set.get(), equal.get());
    EXPECT_EQ(KZSetGetCount(set.get()), 0);
    EXPECT_EQ(hashTableCountOf(object.get()), 2u);
}

TEST_F(KZHashTableTest, AMutableKeyIsStoredAsAnImmutableCopy) {
    // The table stores an immutable copy of a mutable key, so later changes to the caller's string
    // leave the stored text as "key": lookup by the old text works and lookup by the changed
    // string fails.
    auto key = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "key"));
    auto table = newTable(KZMutableHashTableClass());
    KZDictionarySetObject(table.get(), key.get(), v);
    void* stored = KZGetAnyKey(table.get());
    EXPECT_NE(stored, key.get());
    EXPECT_FALSE(KZIsMutable(stored));
    KZStringSetCString(key.get(), "changed");
    EXPECT_EQ(hashTableText(stored), "key");
    EXPECT_EQ(KZDictionaryGetObject(table.get(), hashTableConstant("key")), v);
    EXPECT_EQ(KZDictionaryGetObject(table.get(), key.get()), nullptr);
}

TEST_F(KZHashTableTest, ReplacingAnObjectReleasesItAndKeepsTheStoredKey) {
    auto firstKey = hashTableNewString("key");
    auto laterKey = hashTableNewString("key");
    auto oldObject = hashTableNewString("old");
    auto newObject = hashTableNewString("new");
    auto table = newTable(KZMutableHashTableClass());
    // A later set with an equal key keeps the first stored key and swaps the objects: old goes
    // from 2 to 1, new from 1 to 2, and laterKey takes no reference.
    KZDictionarySetObject(table.get(), firstKey.get(), oldObject.get());
    EXPECT_EQ(hashTableCountOf(oldObject.get()), 2u);
    KZDictionarySetObject(table.get(), laterKey.get(), newObject.get());
    EXPECT_EQ(hashTableCountOf(oldObject.get()), 1u);
    EXPECT_EQ(hashTableCountOf(newObject.get()), 2u);
    EXPECT_EQ(KZGetAnyKey(table.get()), firstKey.get()); // an immutable key is its own copy
    EXPECT_EQ(hashTableCountOf(laterKey.get()), 1u);
    // Removing by an equal key releases both the stored key and its object.
    KZDictionaryRemoveObject(table.get(), laterKey.get());
    EXPECT_EQ(hashTableCountOf(firstKey.get()), 1u);
    EXPECT_EQ(hashTableCountOf(newObject.get()), 1u);
}

TEST_F(KZHashTableTest, SetComparisonsTreatNullAsEmpty) {
    auto empty = newTable(KZHashTableClass());
    void* member = k;
    auto one = own<KZHashTable>(KZSetInitWithCArray(KZAlloc(KZHashTableClass(), 0), &member, 1));
    // A null set compares like an empty one, in either argument position.
    EXPECT_TRUE(KZSetEqualToSet(nullptr, empty.get()));
    EXPECT_TRUE(KZSetIsSubsetOfSet(empty.get(), nullptr));
    EXPECT_FALSE(KZSetIsSubsetOfSet(one.get(), nullptr));
    EXPECT_TRUE(KZSetIsSubsetOfSet(one.get(), one.get()));

    // A NULL in the array becomes a member with a NULL key.
    void* withNull[] = {k, nullptr};
    auto two = own<KZHashTable>(KZSetInitWithCArray(KZAlloc(KZHashTableClass(), 0), withNull, 2));
    // two holds k and the null member, so one's single member is a subset of it.
    EXPECT_EQ(KZSetGetCount(two.get()), 2);
    EXPECT_TRUE(KZSetIsSubsetOfSet(one.get(), two.get()));
}

int32_t comparePairKeys(const void* a, const void* b) {
    // The test sorts once with KZCompare and once with this, expecting the same key order either
    // way.
    return KZCompare(KZPairGetFirstObject(static_cast<KZPair*>(const_cast<void*>(a))),
                     KZPairGetFirstObject(static_cast<KZPair*>(const_cast<void*>(b))));
}

TEST_F(KZHashTableTest, SortedKeysComeAsPairsInKeyOrder) {
    auto table = newTable(KZMutableHashTableClass());
    // Seven keys inserted out of order; the sorted result is a list of key/object pairs.
    const char* keys[] = {"m", "c", "x", "a", "q", "f", "b"};
    for (const char* key : keys) {
        KZDictionarySetObject(table.get(), hashTableConstant(key), v);
    }
    for (KZCompareFunction compare : {KZCompare, comparePairKeys}) {
        void* sorted = KZKeyedCollectionGetSortedKeys(table.get(), compare);
        std::string order;
        for (int64_t index = 0; index < KZListGetCount(sorted); index++) {
            KZPair* pair = static_cast<KZPair*>(KZListGetObjectAtIndex(sorted, index));
            order += hashTableText(KZPairGetFirstObject(pair));
            EXPECT_EQ(KZPairGetSecondObject(pair), v);
        }
        EXPECT_EQ(order, "abcfmqx");
    }
}

TEST_F(KZHashTableTest, WalksStopAtTheFirstNonZeroResult) {
    auto table = newTable(KZMutableHashTableClass());
    // Twenty entries, so stopping on the third call shows the walk ends early rather than running
    // to the end.
    for (int32_t value = 0; value < 20; value++) {
        KZNumber* number = KZNewNumberWithInt32(value);
        KZDictionarySetObject(table.get(), number, number);
        KZRelease(number);
    }
    // The third callback returns 7, which ends the walk and becomes its result.
    int32_t calls = 0;
    const int32_t result = KZForeachKeyAndObject(
        table.get(),
        [](void*, void*, void* context) {
            int32_t* seen = static_cast<int32_t*>(context);
            return ++*seen == 3 ? 7 : 0;
        },
        &calls);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(calls, 3);
}

TEST_F(KZHashTableTest, CopiesCopyKeysAndChooseTheirClass) {
    auto key = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "key"));
    auto object = own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "object"));
    auto frozen = own<KZHashTable>(
        KZDictionaryInitWithKeysAndObjects(KZAlloc(KZHashTableClass(), 0), k, object.get(), nullptr));
    // A mutable copy of an immutable table is a new mutable table holding the same object, while a
    // plain copy of an immutable table is the same table.
    auto open = own<KZHashTable>(KZMutableCopy(frozen.get()));
    auto same = own<KZHashTable>(KZCopy(frozen.get()));
    EXPECT_EQ(same.get(), frozen.get());
    EXPECT_TRUE(KZIsMemberOfClass(open.get(), KZMutableHashTableClass()));
    EXPECT_EQ(KZDictionaryGetObject(open.get(), k), object.get());
    KZDictionarySetObject(open.get(), key.get(), v);

    // Copying a mutable table gives a new table, still of the mutable class and equal to its
    // source; it differs from frozen because of the extra key.
    auto again = own<KZHashTable>(KZCopy(open.get()));
    EXPECT_NE(again.get(), open.get());
    EXPECT_TRUE(KZIsMemberOfClass(again.get(), KZMutableHashTableClass()));
    EXPECT_TRUE(KZDictionaryEqual(again.get(), open.get()));
    EXPECT_FALSE(KZDictionaryEqual(again.get(), frozen.get()));

    // Options 0 give an immutable table whose objects are immutable copies; options 1 on frozen
    // give the mutable class.
    auto deep = own<KZHashTable>(KZCopyWithOptions(open.get(), 0));
    EXPECT_TRUE(KZIsMemberOfClass(deep.get(), KZHashTableClass()));
    void* copied = KZDictionaryGetObject(deep.get(), k);
    EXPECT_NE(copied, object.get());
    EXPECT_TRUE(KZEqual(copied, object.get()));
    EXPECT_FALSE(KZIsMutable(copied));
    auto deepMutable = own<KZHashTable>(KZCopyWithOptions(frozen.get(), 1));
    EXPECT_TRUE(KZIsMemberOfClass(deepMutable.get(), KZMutableHashTableClass()));
    EXPECT_TRUE(messages().empty());
}

TEST_F(KZHashTableTest, ThePropertyInterfaceReadsAndWritesEntries) {
    auto table = newTable(KZMutableHashTableClass());
    // The Property interface is fetched by selector and cast to its function table.
    auto* property =
        reinterpret_cast<KZPropertyInterface*>(KZGetInterface(table.get(), KZSelector_Property()));
    EXPECT_TRUE(property->setProperty(table.get(), k, v));
    EXPECT_EQ(property->getProperty(table.get(), k), v);

    // The options-0 copy is immutable: reads work, setProperty returns false with one error, and
    // the entry stays.
    auto frozen = own<KZHashTable>(KZCopyWithOptions(table.get(), 0));
    auto* frozenProperty =
        reinterpret_cast<KZPropertyInterface*>(KZGetInterface(frozen.get(), KZSelector_Property()));
    EXPECT_EQ(frozenProperty->getProperty(frozen.get(), k), v);
    EXPECT_FALSE(frozenProperty->setProperty(frozen.get(), k, nullptr));
    EXPECT_EQ(texts(RecordedChannel::Error).size(), 1u);
    EXPECT_EQ(KZDictionaryGetObject(frozen.get(), k), v);
}

TEST_F(KZHashTableTest, ReservingPresizesAnyTable) {
    auto frozen = newTable(KZHashTableClass());
    // Reserving works on an immutable table too, with no error: reserving 12 gives capacity 17 and
    // the count stays zero. A null table is ignored.
    KZHashTableReserve(frozen.get(), 12);
    EXPECT_EQ(frozen->table.capacity, 17u);
    EXPECT_EQ(KZHashTableGetCount(frozen.get()), 0);
    KZHashTableReserve(nullptr, 12);
    EXPECT_TRUE(messages().empty());
}

TEST(KZHashTableDeathTest, NullKeysAndMembersBreakARequirement) {
    // The threadsafe style re-executes the test binary for each death, so each fatal call runs in
    // a fresh child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A null key and a null set member are fatal requirement failures, and the patterns match each
    // message exactly from start to end.
    EXPECT_DEATH(
        {
            void* table = KZInit(KZAlloc(KZMutableHashTableClass(), 0));
            KZDictionarySetObject(table, nullptr, KZStringGetConstantString("v", true));
        },
        "^FATAL ERROR: INTERNAL_KZHashTableInsertObject: Failed Runtime Requirement\\( key != NULL \\)\n$");
    EXPECT_DEATH(
        {
            void* table = KZInit(KZAlloc(KZMutableHashTableClass(), 0));
            KZSetAddObject(table, nullptr);
        },
        "^FATAL ERROR: INTERNAL_KZHashTableAddObjectToSet: Failed Runtime Requirement\\( object != NULL "
        "\\)\n$");
}

// Everything built here is released at the end; the leak checker and the canary's count show that
// nothing stays behind.
TEST_F(KZHashTableTest, NestedContainersAreReleasedWhole) {
    auto canary = hashTableNewString("canary");
    {
        // Builds 8 lists of 5 dictionaries, each holding canary as a key, as a value, inside a
        // nested list and inside a nested set; each object is released once inserted, so the
        // containers hold the only references.
        auto root = newTable(KZMutableHashTableClass());
        for (int32_t outer = 0; outer < 8; outer++) {
            void* list = KZInit(KZAlloc(KZMutableListClass(), 0));
            for (int32_t inner = 0; inner < 5; inner++) {
                void* entry = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
                void* leaves = KZListInitWithObject(KZAlloc(KZMutableListClass(), 0), canary.get());
                KZDictionarySetObject(entry, canary.get(), leaves);
                KZRelease(leaves);
                KZNumber* number = KZNewNumberWithInt32(inner * 1000 + outer);
                KZDictionarySetObject(entry, number, canary.get());
                KZRelease(number);
                void* members = KZInit(KZAlloc(KZMutableSetClass(), 0));
                KZSetAddObject(members, canary.get());
                KZDictionarySetObject(entry, k, members);
                KZRelease(members);
                KZListAppendObject(list, entry);
                KZRelease(entry);
            }
            KZNumber* key = KZNewNumberWithInt32(outer);
            KZDictionarySetObject(root.get(), key, list);
            KZRelease(key);
            KZRelease(list);
        }
        // An options-1 copy of the whole tree also holds the canary; its root has the 8 keys.
        auto copy = own<KZHashTable>(KZCopyWithOptions(root.get(), 1));
        EXPECT_EQ(KZDictionaryGetCount(copy.get()), 8);
        EXPECT_GT(hashTableCountOf(canary.get()), 1u);
    }
    // Once root and copy are released at the end of the block, the canary is back to its owner's
    // single reference.
    EXPECT_EQ(hashTableCountOf(canary.get()), 1u);
}

} // namespace
