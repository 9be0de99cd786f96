// Dictionaries: storage and the reference rule of every insertion, replacement and removal, table
// growth and iteration order, whole-table operations, the typed getters over every kind of stored
// value (the lookup dictionary included) and the typed setters.
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxGeometryObjects.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Counts its destructions in a counter that outlives it.
class Counted : public PuxObject {
public:
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() override { (*destroyed)++; }
    int* destroyed;
};

// Each test gets its own autorelease pool, so objects made with PuxNew go away at TearDown while
// PuxNewKept ones are the test's to release.
class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // PuxNew makes a new string each call, so equal texts are distinct objects, and the tests show
    // keys match by text, not by identity.
    static PuxString* text(const char* value) { return PuxNew<PuxString>(value); }
    static PuxDictionary* dictionary() { return PuxNew<PuxDictionary>(); }

    // The keys' texts in iteration order.
    static std::vector<std::string> keyTexts(PuxDictionary* d) {
        std::vector<std::string> keys;
        for (const auto& entry : *d) {
            keys.push_back(entry.key()->cString());
        }
        return keys;
    }
};

// A tolerance is needed because channels such as 128/255 are not exact in float.
void expectColor(const PuxColor& color, float r, float g, float b, float a, const std::string& what) {
    EXPECT_NEAR(color.r, r, 1e-5) << what;
    EXPECT_NEAR(color.g, g, 1e-5) << what;
    EXPECT_NEAR(color.b, b, 1e-5) << what;
    EXPECT_NEAR(color.a, a, 1e-5) << what;
}

void expectRect(const PuxRect& rect, float x0, float y0, float x1, float y1, const std::string& what) {
    EXPECT_EQ(rect.origin.x, x0) << what;
    EXPECT_EQ(rect.origin.y, y0) << what;
    EXPECT_EQ(rect.corner.x, x1) << what;
    EXPECT_EQ(rect.corner.y, y1) << what;
}

// The expected list is flat: x then y of each of the four corners in turn.
void expectQuad(const PuxQuad& quad, const std::vector<float>& expected, const std::string& what) {
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(quad.points[i].x, expected[size_t(2 * i)]) << what << " corner " << i;
        EXPECT_EQ(quad.points[i].y, expected[size_t(2 * i + 1)]) << what << " corner " << i;
    }
}

// Storage

TEST_F(DictionaryTest, IdentityAndTexts) {
    PuxDictionary* d = dictionary();
    EXPECT_EQ(d->typeId(), uint32_t(PuxTypeDictionary));
    EXPECT_STREQ(d->className(), "PuxDictionary");
    // An empty dictionary renders as braces on two lines; entries go in between, tab-indented,
    // with strings quoted.
    EXPECT_STREQ(d->jsonString(0)->cString(), "{\n}\n");
    d->set(text("name"), text("box"));
    EXPECT_STREQ(d->description()->cString(), "PuxDictionary with 1 keys.");
    EXPECT_STREQ(d->jsonString(0)->cString(), "{\n\tname = \"box\"\n}\n");
}

TEST_F(DictionaryTest, LookupByStringAndCString) {
    PuxDictionary* d = dictionary();
    PuxObject* fallback = PuxNew<PuxObject>();
    EXPECT_EQ(d->objectForKey(text("a"), fallback), fallback);
    PuxObject* value = PuxNew<PuxObject>();
    // set returns the value it stored.
    EXPECT_EQ(d->set(text("a"), value), value);
    EXPECT_EQ(d->objectForKey(text("a")), value);
    EXPECT_EQ(d->objectForCStringKey("a"), value);
    // A mutable string with the same text finds the entry, and one without text is the empty key.
    PuxMutableString* mutableKey = PuxNew<PuxMutableString>();
    // Before any empty key exists, the empty mutable key misses and gives the fallback.
    EXPECT_EQ(d->objectForKey(mutableKey, fallback), fallback);
    d->set(text(""), value);
    EXPECT_EQ(d->objectForKey(mutableKey), value);
    // The key's current text is used at each call, so after the append it finds "a".
    mutableKey->appendCString("a");
    EXPECT_EQ(d->objectForKey(mutableKey), value);
    // Keys that cannot match.
    EXPECT_EQ(d->objectForKey(nullptr, fallback), fallback);
    // A number key never matches, and text matching is case-sensitive, so "A" misses.
    EXPECT_EQ(d->objectForKey(PuxNumberWithInt(1), fallback), fallback);
    EXPECT_EQ(d->objectForKey(text("A"), fallback), fallback);
    EXPECT_EQ(d->objectForCStringKey(nullptr, fallback), fallback);
    EXPECT_EQ(d->objectForCStringKey("b", fallback), fallback);
}

TEST_F(DictionaryTest, NullKeysAndValuesStoreNothing) {
    PuxDictionary* d = dictionary();
    PuxObject* value = PuxNew<PuxObject>();
    // A null key or a null value stores nothing and returns null.
    EXPECT_EQ(d->set(nullptr, value), nullptr);
    EXPECT_EQ(d->set(text("a"), nullptr), nullptr);
    EXPECT_EQ(d->count(), 0);
    d->set(text("a"), value);
    // A null value for an existing key also returns null and leaves the old value in place.
    EXPECT_EQ(d->set(text("a"), nullptr), nullptr);
    EXPECT_EQ(d->objectForCStringKey("a"), value);
    // Removing with a null or absent key changes nothing.
    d->removeObjectForKey(nullptr);
    d->removeObjectForKey(text("missing"));
    EXPECT_EQ(d->count(), 1);
}

TEST_F(DictionaryTest, ReplacingSwapsKeyAndValueAndReleasesTheOldOnes) {
    int destroyed = 0;
    PuxDictionary* d = dictionary();
    // PuxNewKept leaves the test one reference, so each object counts 1 alone and 2 once stored.
    PuxString* firstKey = PuxNewKept<PuxString>("k");
    PuxString* secondKey = PuxNewKept<PuxString>("k");
    Counted* firstValue = PuxNewKept<Counted>(&destroyed);
    Counted* secondValue = PuxNewKept<Counted>(&destroyed);
    d->set(firstKey, firstValue);
    EXPECT_EQ(firstKey->retainCount(), 2u);
    EXPECT_EQ(firstValue->retainCount(), 2u);
    // An equal key replaces the entry: the old key object and value each drop back to the test's
    // one reference, and the new key object is the one stored.
    d->set(secondKey, secondValue);
    EXPECT_EQ(d->count(), 1);
    EXPECT_EQ(firstKey->retainCount(), 1u);
    EXPECT_EQ(firstValue->retainCount(), 1u);
    EXPECT_EQ((*d->begin()).key(), secondKey);
    // The old key object still finds the entry through its equal text.
    EXPECT_EQ(d->objectForKey(firstKey), secondValue);
    // Storing the very same objects again keeps them alive.
    d->set(secondKey, secondValue);
    EXPECT_EQ(secondValue->retainCount(), 2u);
    PuxRelease(firstKey);
    PuxRelease(firstValue);
    // The test's release was the last one on firstValue, so it is destroyed now.
    EXPECT_EQ(destroyed, 1);
    d->removeObjectForKey(secondKey);
    EXPECT_EQ(secondKey->retainCount(), 1u);
    // Removal releases both, leaving only the test's references.
    EXPECT_EQ(secondValue->retainCount(), 1u);
    PuxRelease(secondKey);
    PuxRelease(secondValue);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(DictionaryTest, HandOverTakesTheCallersReference) {
    int destroyed = 0;
    PuxDictionary* d = PuxNewKept<PuxDictionary>();
    Counted* value = PuxNewKept<Counted>(&destroyed);
    // With handOver true the dictionary takes over the caller's reference instead of adding one,
    // so the count stays 1.
    EXPECT_EQ(d->setObjectForKey(text("a"), value, true), value);
    EXPECT_EQ(value->retainCount(), 1u);
    // Replacing a value by itself with handOver leaves exactly the one reference.
    PuxRetain(value);
    // The extra retain is consumed by the handed-over store, bringing the count back to 1 rather
    // than leaving 2.
    d->setObjectForKey(text("a"), value, true);
    EXPECT_EQ(value->retainCount(), 1u);
    // A handed-over value that cannot be stored is not leaked.
    d->setObjectForKey(nullptr, PuxNewKept<Counted>(&destroyed), true);
    EXPECT_EQ(destroyed, 1);
    // Releasing the dictionary releases its stored value, the second destruction.
    PuxRelease(d);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(DictionaryTest, RemovingTheStoredKeyObjectItself) {
    int destroyed = 0;
    PuxDictionary* d = dictionary();
    d->setObjectForKey(PuxNewKept<PuxString>("only"), PuxNewKept<Counted>(&destroyed), true);
    // The key's count was handed over too: the dictionary holds the only reference after this.
    PuxString* storedKey = (*d->begin()).key();
    PuxRelease(storedKey);
    EXPECT_EQ(storedKey->retainCount(), 1u);
    // The argument is the very key object the entry owns; removal drops the dictionary's
    // references to it and to the value, and the test checks the value is destroyed and the table
    // left empty.
    d->removeObjectForKey(storedKey);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(d->count(), 0);
    EXPECT_EQ(d->begin(), d->end());
}

TEST_F(DictionaryTest, RemoveAllAndReuseOfSlots) {
    int destroyed = 0;
    PuxDictionary* d = dictionary();
    for (int i = 0; i < 20; i++) {
        // Values are handed over, so each one is destroyed as soon as its entry is removed.
        d->setObjectForKey(PuxStringWithFormat("k%d", i), PuxNewKept<Counted>(&destroyed), true);
    }
    for (int i = 0; i < 20; i += 2) {
        d->removeObjectForKey(PuxStringWithFormat("k%d", i));
    }
    EXPECT_EQ(destroyed, 10);
    for (int i = 100; i < 110; i++) {
        d->setIntForKey(PuxStringWithFormat("k%d", i)->cString(), i);
    }
    // Ten new keys fill the freed room: 20 live entries, and iteration sees exactly those.
    EXPECT_EQ(d->count(), 20);
    EXPECT_EQ(keyTexts(d).size(), 20u);
    EXPECT_EQ(d->intForKey("k105", 0), 105);
    EXPECT_NE(d->objectForCStringKey("k1"), nullptr);
    EXPECT_EQ(d->objectForCStringKey("k2"), nullptr);
    // Clearing releases the ten remaining handed-over values, 20 destructions in all, and leaves
    // an empty table that takes new keys.
    d->removeAllObjects();
    EXPECT_EQ(destroyed, 20);
    EXPECT_EQ(d->count(), 0);
    EXPECT_EQ(d->begin(), d->end());
    EXPECT_EQ(d->objectForCStringKey("k1"), nullptr);
    d->setIntForKey("again", 1);
    EXPECT_EQ(keyTexts(d), std::vector<std::string>{"again"});
}

// Growth and iteration

TEST_F(DictionaryTest, BucketsGrowEightfoldThenToTheEntryCount) {
    struct Step {
        int entries;
        int buckets;
    };
    // The table starts at 8 buckets and grows eightfold up to 512, then to the next power of two
    // that holds the entries: 513 gives 1024, 2049 gives 4096.
    const Step steps[] = {{0, 8},     {8, 8},      {9, 64},      {64, 64},     {65, 512},
                          {512, 512}, {513, 1024}, {1024, 1024}, {1025, 2048}, {2049, 4096}};
    PuxDictionary* d = dictionary();
    int inserted = 0;
    for (const Step& step : steps) {
        // Entries accumulate across steps, one insert at a time, so each check sees growth from
        // the previous size.
        while (inserted < step.entries) {
            d->setIntForKey(PuxStringWithFormat("key%d", inserted)->cString(), inserted);
            inserted++;
        }
        EXPECT_EQ(d->bucketCount(), step.buckets) << step.entries << " entries";
    }
    // Replacing never grows the table.
    PuxDictionary* full = dictionary();
    for (int i = 0; i < 8; i++) {
        full->setIntForKey(PuxStringWithFormat("key%d", i)->cString(), i);
    }
    // Replacing existing keys in a full table of 8, even with a value of another kind, does not
    // grow it.
    full->setIntForKey("key3", 33);
    full->set(text("key4"), text("four"));
    EXPECT_EQ(full->bucketCount(), 8);
    EXPECT_EQ(full->count(), 8);
}

// Iteration runs bucket by bucket, and keys that share a bucket keep their insertion order,
// before and after the table grows.
TEST_F(DictionaryTest, IterationOrderIsBucketOrderThenInsertionOrder) {
    PuxDictionary* d = dictionary();
    std::vector<std::string> inserted;
    for (int count : {5, 8, 40, 64, 300, 600}) {
        while (int(inserted.size()) < count) {
            inserted.push_back("entry" + std::to_string(inserted.size() * 7919));
            d->setIntForKey(inserted.back().c_str(), int(inserted.size()));
        }
        // Bucket counts are powers of two, as the growth test shows, so masking a hash with count
        // - 1 gives the key's bucket.
        const uint64_t mask = uint64_t(d->bucketCount() - 1);
        std::vector<std::string> order = keyTexts(d);
        ASSERT_EQ(order.size(), inserted.size());
        std::map<std::string, size_t> position;
        for (size_t i = 0; i < order.size(); i++) {
            position[order[i]] = i;
        }
        EXPECT_EQ(position.size(), order.size());
        // A fresh string with the same text is hashed to find the stored key's bucket.
        auto bucketOf = [&](const std::string& key) { return PuxNew<PuxString>(key.c_str())->hash() & mask; };
        for (size_t i = 1; i < order.size(); i++) {
            // Along the iteration the bucket index never goes down.
            EXPECT_LE(bucketOf(order[i - 1]), bucketOf(order[i]));
        }
        // Records, per bucket, the position of the latest inserted key, so each later key in that
        // bucket must come after it.
        std::map<uint64_t, size_t> lastPositionInBucket;
        for (const std::string& key : inserted) {
            const uint64_t bucket = bucketOf(key);
            auto previous = lastPositionInBucket.find(bucket);
            if (previous != lastPositionInBucket.end()) {
                EXPECT_GT(position[key], previous->second) << key;
            }
            lastPositionInBucket[bucket] = position[key];
        }
        // The unsorted key list is the iteration order.
        std::vector<std::string> listed;
        // allKeys(false) lists the keys unsorted, and the test requires that list to equal the
        // iteration order.
        for (PuxString* key : *d->allKeys(false)) {
            listed.push_back(key->cString());
        }
        EXPECT_EQ(listed, order);
    }
}

TEST_F(DictionaryTest, SortedKeysCompareSignedBytes) {
    PuxDictionary* d = dictionary();
    for (const char* key : {"b", "a", "C", "a\x80", "\xC3\xA9t\xC3\xA9", "", "ab"}) {
        d->setIntForKey(key, 1);
    }
    std::vector<std::string> sorted;
    for (PuxString* key : *d->allKeys(true)) {
        sorted.push_back(key->cString());
    }
    // Bytes compare as signed, with a string's end as 0: 0xC3 is negative, so that key precedes
    // even the empty one, and "a\x80" precedes "a"; "C" precedes "a" since 0x43 < 0x61.
    const std::vector<std::string> expected = {"\xC3\xA9t\xC3\xA9", "", "C", "a\x80", "a", "ab", "b"};
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(dictionary()->allKeys(true)->count(), 0);
}

// Whole-table operations

TEST_F(DictionaryTest, MergeWithAndWithoutOverwrite) {
    struct Case {
        bool overwrite;
        int expectedA;
    };
    // Both overwrite settings run on fresh dictionaries; only the expected value of "a" differs.
    for (const Case& c : {Case{false, 1}, Case{true, 10}}) {
        PuxDictionary* target = dictionary();
        target->setIntForKey("a", 1);
        PuxDictionary* source = dictionary();
        source->setIntForKey("a", 10);
        source->setIntForKey("b", 20);
        // mergeDictionary returns its target; without overwrite an existing key keeps its value,
        // with overwrite the source's wins, and new keys come in either way.
        EXPECT_EQ(target->mergeDictionary(source, c.overwrite), target);
        EXPECT_EQ(target->intForKey("a", 0), c.expectedA);
        EXPECT_EQ(target->intForKey("b", 0), 20);
        // The merged value is the source's own object, not a copy.
        EXPECT_EQ(target->objectForCStringKey("b"), source->objectForCStringKey("b"));
        EXPECT_EQ(target->mergeDictionary(nullptr, c.overwrite), target);
        // Merging null, or the target into itself, changes nothing.
        EXPECT_EQ(target->mergeDictionary(target, c.overwrite), target);
        EXPECT_EQ(target->count(), 2);
    }
}

// A dictionary held only as a value of the target stays alive while it is merged or set.
TEST_F(DictionaryTest, MergeAndSetFromANestedValue) {
    PuxDictionary* target = dictionary();
    PuxDictionary* nested = PuxNewKept<PuxDictionary>();
    nested->setIntForKey("inner", 5);
    nested->setIntForKey("x", 7);
    target->setObjectForKey(text("inner"), nested, true);
    // The merge overwrites "inner", the target's only hold on nested, with nested's own "inner" of
    // 5.
    target->mergeDictionary(nested, true);
    EXPECT_EQ(target->intForKey("inner", 0), 5);
    EXPECT_EQ(target->intForKey("x", 0), 7);

    PuxDictionary* other = dictionary();
    PuxDictionary* only = PuxNewKept<PuxDictionary>();
    only->setIntForKey("y", 3);
    other->setObjectForKey(text("only"), only, true);
    // Clearing other drops its only hold on only, whose entries are then copied in.
    other->setDictionary(only);
    EXPECT_EQ(keyTexts(other), std::vector<std::string>{"y"});
    EXPECT_EQ(other->intForKey("y", 0), 3);
}

TEST_F(DictionaryTest, SetDictionaryReplacesEverything) {
    PuxDictionary* d = dictionary();
    d->setIntForKey("old", 1);
    PuxDictionary* source = dictionary();
    source->setIntForKey("new", 2);
    d->setDictionary(source);
    EXPECT_EQ(keyTexts(d), std::vector<std::string>{"new"});
    // Setting a dictionary to itself keeps its entries; null clears it.
    d->setDictionary(d);
    EXPECT_EQ(keyTexts(d), std::vector<std::string>{"new"});
    d->setDictionary(nullptr);
    EXPECT_EQ(d->count(), 0);

    // A dictionary built from another shares its value objects.
    PuxDictionary* built = PuxNew<PuxDictionary>(source);
    EXPECT_EQ(built->objectForCStringKey("new"), source->objectForCStringKey("new"));
    PuxDictionary* withDictionary = PuxDictionaryWithDictionary(source);
    EXPECT_EQ(withDictionary->count(), 1);
    EXPECT_EQ(PuxDictionaryWithDictionary(nullptr)->count(), 0);
}

TEST_F(DictionaryTest, ObjectsAndKeysInPairs) {
    PuxObject* one = PuxNumberWithInt(1);
    PuxDictionary* d = PuxDictionaryWithObjectsAndKeys(text("one"), one, text("two"), text("2"), nullptr,
                                                       text("after"), one);
    // Arguments go in key, value pairs, as the lookups show; the first nullptr in key position
    // ends the list, so "after" is never read.
    EXPECT_EQ(d->count(), 2);
    EXPECT_EQ(d->objectForCStringKey("one"), one);
    EXPECT_STREQ(d->stringForKey("two", nullptr)->cString(), "2");
    EXPECT_EQ(d->objectForCStringKey("after"), nullptr);
    // Keys that are not strings and null values are passed over.
    PuxDictionary* skipped =
        PuxDictionaryWithObjectsAndKeys(one, one, text("null"), nullptr, text("kept"), one, nullptr);
    // A null in value position is skipped rather than ending the list, unlike a null where a key
    // belongs.
    EXPECT_EQ(keyTexts(skipped), std::vector<std::string>{"kept"});
}

TEST_F(DictionaryTest, CopyDuplicatesContainersAndSharesTheRest) {
    PuxDictionary* d = dictionary();
    PuxDictionary* nested = dictionary();
    nested->setIntForKey("deep", 1);
    auto* array = PuxNew<PuxArray<PuxObject*>>();
    array->addObject(text("element"));
    PuxString* string = text("s");
    PuxNumber* number = PuxNumberWithFloat(2.5f);
    d->set(text("dict"), nested);
    d->set(text("array"), array);
    d->set(text("string"), string);
    d->set(text("number"), number);
    // The copy is checked not to carry this lookup dictionary over.
    d->setLookupDictionary(dictionary());

    PuxDictionary* copy = d->copy();
    EXPECT_EQ(copy->count(), 4);
    EXPECT_EQ(copy->lookupDictionary(), nullptr);
    // Strings and numbers are shared by pointer; dictionaries and arrays are duplicated, though an
    // array's elements are still shared.
    EXPECT_EQ(copy->objectForCStringKey("string"), string);
    EXPECT_EQ(copy->objectForCStringKey("number"), number);
    PuxDictionary* nestedCopy = copy->dictionaryForKey("dict", nullptr);
    ASSERT_NE(nestedCopy, nullptr);
    EXPECT_NE(nestedCopy, nested);
    EXPECT_EQ(nestedCopy->intForKey("deep", 0), 1);
    PuxArray<PuxObject*>* arrayCopy = copy->arrayForKey("array", nullptr);
    ASSERT_NE(arrayCopy, nullptr);
    EXPECT_NE(arrayCopy, array);
    EXPECT_EQ(arrayCopy->objectAtIndex(0), array->objectAtIndex(0));
    // The same key objects, and each copied value held once by the copy.
    for (const auto& entry : *copy) {
        EXPECT_EQ(d->objectForKey(entry.key()) != nullptr, true);
        bool sameKeyObject = false;
        for (const auto& original : *d) {
            sameKeyObject = sameKeyObject || original.key() == entry.key();
        }
        EXPECT_TRUE(sameKeyObject) << entry.key()->cString();
    }
    // The nested copy's second reference is matched by one pending autorelease, so the copy itself
    // holds it once.
    EXPECT_EQ(nestedCopy->retainCount(), 2u);
    EXPECT_EQ(nestedCopy->autoreleaseCount.load(), 1);
}

TEST_F(DictionaryTest, LookupToANonNumberGivesTheDefault) {
    PuxDictionary* d = PuxNew<PuxDictionary>();
    PuxDictionary* lookup = PuxNew<PuxDictionary>();
    lookup->set(PuxNew<PuxString>("SPOT"), PuxPointObjectWithPoint(PuxPoint(1, 2)));
    lookup->set(PuxNew<PuxString>("TEN"), PuxNumberWithInt(10));
    d->setLookupDictionary(lookup);
    d->set(PuxNew<PuxString>("a"), PuxNew<PuxString>("SPOT"));
    d->set(PuxNew<PuxString>("b"), PuxNew<PuxString>("TEN"));
    // A lookup result that is not a number gives the fallback for every numeric getter, while a
    // number resolves as usual.
    EXPECT_EQ(d->intForKey("a", -7), -7);
    EXPECT_EQ(d->floatForKey("a", -7.5f), -7.5f);
    EXPECT_EQ(d->unsignedForKey("a", 9u), 9u);
    EXPECT_EQ(d->intForKey("b", -7), 10);
}

TEST_F(DictionaryTest, LookupDictionaryIsHeldAndReplaced) {
    PuxDictionary* d = PuxNewKept<PuxDictionary>();
    PuxDictionary* first = PuxNewKept<PuxDictionary>();
    PuxDictionary* second = PuxNewKept<PuxDictionary>();
    d->setLookupDictionary(first);
    EXPECT_EQ(first->retainCount(), 2u);
    // The setter releases the old lookup dictionary and retains the new one; setting the same one
    // twice leaves a single added reference.
    d->setLookupDictionary(second);
    d->setLookupDictionary(second);
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(second->retainCount(), 2u);
    EXPECT_EQ(d->lookupDictionary(), second);
    // Releasing d releases its hold on the lookup dictionary.
    PuxRelease(d);
    EXPECT_EQ(second->retainCount(), 1u);
    PuxRelease(first);
    PuxRelease(second);
}

// Typed getters

TEST_F(DictionaryTest, NumberGettersAndTheLookupDictionary) {
    PuxDictionary* symbols = dictionary();
    symbols->setIntForKey("BIG", 42);
    symbols->set(text("HALF"), text("0.5"));
    symbols->set(text("YES"), PuxNumberWithInt(0));
    PuxDictionary* d = dictionary();
    d->set(text("float"), PuxNumberWithFloat(2.9f));
    d->set(text("negative"), PuxNumberWithInt(-1));
    d->set(text("digits"), text("12abc"));
    d->set(text("word"), text("abc"));
    d->set(text("big"), text("BIG"));
    d->set(text("half"), text("HALF"));
    d->set(text("yes"), text("YES"));
    d->set(text("point"), PuxPointObjectWithPoint(PuxPoint{3, 4}));
    d->set(text("null"), PuxNull());
    d->setLookupDictionary(symbols);

    struct Case {
        const char* key;
        int32_t intValue;
        float floatValue;
        uint32_t unsignedValue;
    };
    // 2.9 gives 2 for int and unsigned, -1 as unsigned wraps to 0xFFFFFFFF, the leading digits of
    // "12abc" give 12, and text with no digits gives 0 rather than the fallback.
    const Case cases[] = {
        {"float", 2, 2.9f, 2},     {"negative", -1, -1.0f, 0xFFFFFFFFu},
        {"digits", 12, 12.0f, 12}, {"word", 0, 0.0f, 0},
        {"big", 42, 42.0f, 42},    {"half", 0, 0.5f, 0},
        {"point", -7, -7.0f, 7},   {"null", -7, -7.0f, 7},
        {"missing", -7, -7.0f, 7}, {nullptr, -7, -7.0f, 7},
    };
    // Values naming a lookup key resolve first: "BIG" gives 42, and "HALF" gives the text 0.5, so
    // int 0 but float 0.5; points, nulls, missing and null keys give the fallback.
    for (const Case& c : cases) {
        const std::string what = c.key != nullptr ? c.key : "(null key)";
        EXPECT_EQ(d->intForKey(c.key, -7), c.intValue) << what;
        EXPECT_EQ(d->floatForKey(c.key, -7.0f), c.floatValue) << what;
        EXPECT_EQ(d->unsignedForKey(c.key, 7), c.unsignedValue) << what;
    }
    // Neither the string nor the boolean getter resolves.
    EXPECT_STREQ(d->stringForKey("big", nullptr)->cString(), "BIG");
    // "YES" is read as a word, true, instead of through the lookup's 0.
    EXPECT_TRUE(d->boolForKey("yes", false));
}

TEST_F(DictionaryTest, BooleanWords) {
    struct Case {
        PuxObject* value;
        bool expected;
    };
    // Only all-lower or all-upper yes/true and no/false count as words; other text counts by its
    // number, so " 1" is true and "yes " false; floats 0.5 and -1.5 give false and true, matching
    // their whole parts.
    const Case cases[] = {
        {text("yes"), true},
        {text("true"), true},
        {text("YES"), true},
        {text("TRUE"), true},
        {text("no"), false},
        {text("false"), false},
        {text("NO"), false},
        {text("FALSE"), false},
        {text("True"), false},
        {text("Yes"), false},
        {text("2"), true},
        {text("0"), false},
        {text(" 1"), true},
        {text("yes "), false},
        {PuxNumberWithFloat(0.5f), false},
        {PuxNumberWithFloat(-1.5f), true},
        {PuxNumberWithInt(3), true},
    };
    for (const Case& c : cases) {
        PuxDictionary* d = dictionary();
        d->set(text("k"), c.value);
        const std::string what = c.value->stringValue()->cString();
        // The fallback is the opposite of the expected value, so a getter that fell back would
        // fail.
        EXPECT_EQ(d->boolForKey("k", !c.expected), c.expected) << what;
    }
    PuxDictionary* d = dictionary();
    d->set(text("point"), PuxPointObjectWithPoint(PuxPoint{1, 1}));
    // A point value, a missing key and a null key each return the fallback, tried with both
    // values.
    for (bool fallback : {false, true}) {
        EXPECT_EQ(d->boolForKey("point", fallback), fallback);
        EXPECT_EQ(d->boolForKey("missing", fallback), fallback);
        EXPECT_EQ(d->boolForKey(nullptr, fallback), fallback);
    }
}

TEST_F(DictionaryTest, StringGetter) {
    PuxDictionary* d = dictionary();
    PuxString* stored = text("as is");
    PuxMutableString* mutableStored = PuxNew<PuxMutableString>("mutable");
    d->set(text("string"), stored);
    d->set(text("mutable"), mutableStored);
    d->set(text("int"), PuxNumberWithInt(-12));
    d->set(text("float"), PuxNumberWithFloat(0.25f));
    d->set(text("dict"), dictionary());
    PuxString* fallback = text("fallback");
    // Strings, mutable ones too, come back as the stored object; numbers come back as their text;
    // a dictionary gives the fallback.
    EXPECT_EQ(d->stringForKey("string", fallback), stored);
    EXPECT_EQ(d->stringForKey("mutable", fallback), mutableStored);
    EXPECT_STREQ(d->stringForKey("int", fallback)->cString(), "-12");
    EXPECT_STREQ(d->stringForKey("float", fallback)->cString(), "0.25");
    EXPECT_EQ(d->stringForKey("dict", fallback), fallback);
    EXPECT_EQ(d->stringForKey("missing", fallback), fallback);
}

TEST_F(DictionaryTest, ColourGetter) {
    struct Case {
        PuxObject* value;
        PuxColor expected;
    };
    // A channel byte of 0x80 as a fraction of 255.
    const float half = 128.0f / 255.0f;
    const Case cases[] = {
        {text("#FF8000"), {1, half, 0, 1}},
        {text("#ff8000"), {1, half, 0, 1}},
        {text("#0000FF"), {0, 0, 1, 1}},
        {text("#FF"), {0, 0, 1, 1}},
        {text("#"), {0, 0, 0, 1}},
        {text("#zz"), {0, 0, 0, 1}},
        {text("{0.5,2,0.002,1}"), {0.5f, 1, 0, 1}},
        {text("{-3,0.0039,0.9961,0.996}"), {0, 0, 1, 0.996f}},
        {text("{nan,0.5,0.5,0.5}"), {0, 0.5f, 0.5f, 0.5f}},
        {text("{0.1,0.2,0.3}"), {0, 0, 0, 1}},
        {text("red"), {0, 0, 0, 1}},
        {text(""), {0, 0, 0, 1}},
        {PuxNew<PuxMutableString>(), {0, 0, 0, 1}},
        {PuxNumberWithInt(int32_t(0x80FF0000u)), {1, 0, 0, half}},
        {PuxNumberWithInt(0x00336699), {0.2f, 0.4f, 0.6f, 0}},
        {PuxNumberWithInt(-1), {1, 1, 1, 1}},
        {PuxPointObjectWithPoint(PuxPoint{1, 2}), {0.25f, 0.5f, 0.75f, 1}},
    };
    // Hex text fills the low bytes, so "#FF" is blue; numbers carry alpha in the top byte, so
    // 0x00336699 gives 0x33/255 = 0.2, 0.4, 0.6 with alpha 0; braced values clamp to 0..1 (2 to 1,
    // -3 and nan to 0); unreadable text gives opaque black, not the fallback.
    const PuxColor fallback{0.25f, 0.5f, 0.75f, 1};
    for (const Case& c : cases) {
        PuxDictionary* d = dictionary();
        d->set(text("c"), c.value);
        // Strings are named by their text, other values by their class, in failure messages.
        const std::string what = c.value->isString() ? c.value->cString() : c.value->className();
        const PuxColor& e = c.expected;
        expectColor(d->colorForKey("c", fallback), e.r, e.g, e.b, e.a, what);
    }
    expectColor(dictionary()->colorForKey("missing", fallback), 0.25f, 0.5f, 0.75f, 1, "missing");
    // A null string also parses as opaque black.
    expectColor(PuxStringColorValue(nullptr), 0, 0, 0, 1, "null string");
}

TEST_F(DictionaryTest, PointGetter) {
    struct Case {
        PuxObject* value;
        PuxPoint expected;
    };
    const PuxPoint fallback{-1, -2};
    const Case cases[] = {
        {text("(1.5,2)"), {1.5f, 2}},
        {text("{3,4}"), {3, 4}},
        {text("5,6"), fallback},
        {text("(1)"), fallback},
        {PuxPointObjectWithPoint(PuxPoint{7, 8}), {7, 8}},
        {PuxNumberWithInt(3), fallback},
        {PuxRectObjectWithRect(PuxRect{{1, 2}, {3, 4}}), fallback},
    };
    // Points take two numbers in parentheses or braces; bare pairs, single numbers and other
    // object kinds give the fallback.
    for (const Case& c : cases) {
        PuxDictionary* d = dictionary();
        d->set(text("p"), c.value);
        const PuxPoint point = d->pointForKey("p", fallback);
        EXPECT_EQ(point.x, c.expected.x) << c.value->cString();
        EXPECT_EQ(point.y, c.expected.y) << c.value->cString();
    }
    EXPECT_EQ(dictionary()->pointForKey("missing", fallback).x, fallback.x);
}

TEST_F(DictionaryTest, RectAndQuadGetters) {
    const PuxRect fallbackRect{{9, 9}, {9, 9}};
    struct RectCase {
        PuxObject* value;
        std::vector<float> expected;
    };
    const RectCase rectCases[] = {
        {text("((1,2),(3,4))"), {1, 2, 3, 4}},
        {text("{{1,2},{3,4}}"), {1, 2, 3, 4}},
        {text("((1,2),(3))"), {0, 0, 0, 0}},
        {text("{{1,2},{3}"), {0, 0, 0, 0}},
        {text("[1,2,3,4]"), {0, 0, 0, 0}},
        {text(""), {0, 0, 0, 0}},
        {PuxNew<PuxMutableString>(), {0, 0, 0, 0}},
        {PuxRectObjectWithRect(PuxRect{{5, 6}, {7, 8}}), {5, 6, 7, 8}},
        {PuxPointObjectWithPoint(PuxPoint{1, 2}), {9, 9, 9, 9}},
        {PuxNumberWithInt(1), {9, 9, 9, 9}},
    };
    // Malformed rect text gives all zeros rather than the fallback, while a non-rect object gives
    // the fallback.
    for (const RectCase& c : rectCases) {
        PuxDictionary* d = dictionary();
        d->set(text("r"), c.value);
        const std::vector<float>& e = c.expected;
        expectRect(d->rectForKey("r", fallbackRect), e[0], e[1], e[2], e[3], c.value->cString());
    }
    expectRect(dictionary()->rectForKey("missing", fallbackRect), 9, 9, 9, 9, "missing");

    const PuxQuad fallbackQuad{{{9, 9}, {9, 9}, {9, 9}, {9, 9}}};
    struct QuadCase {
        PuxObject* value;
        std::vector<float> expected;
    };
    const std::vector<float> zero(8, 0.0f);
    const QuadCase quadCases[] = {
        {text("((1,2),(3,4),(5,6),(7,8))"), {1, 2, 3, 4, 5, 6, 7, 8}},
        {text("{{1,2},{3,4},{5,6},{7,8}}"), {1, 2, 3, 4, 5, 6, 7, 8}},
        {text("((1,2),(3,4),(5,6),(7))"), zero},
        {text("{{1,2},{3,4}}"), zero},
        {text("nothing"), zero},
        {PuxQuadObjectWithQuad(PuxQuad{{{1, 1}, {2, 2}, {3, 3}, {4, 4}}}), {1, 1, 2, 2, 3, 3, 4, 4}},
        {PuxRectObjectWithRect(PuxRect{{0, 0}, {2, 1}}), {0, 0, 0, 1, 2, 1, 2, 0}},
        {PuxPointObjectWithPoint(PuxPoint{1, 2}), std::vector<float>(8, 9.0f)},
    };
    // A rect converts to its corners (x0,y0), (x0,y1), (x1,y1), (x1,y0), so {0,0},{2,1} gives
    // (0,0),(0,1),(2,1),(2,0); malformed text again gives zeros, and a point the fallback.
    for (const QuadCase& c : quadCases) {
        PuxDictionary* d = dictionary();
        d->set(text("q"), c.value);
        expectQuad(d->quadForKey("q", fallbackQuad), c.expected, c.value->cString());
    }
    expectQuad(dictionary()->quadForKey("missing", fallbackQuad), std::vector<float>(8, 9.0f), "missing");
}

TEST_F(DictionaryTest, VectorGetters) {
    struct Case2 {
        PuxObject* value;
        PuxVector2 expected;
    };
    const PuxVector2 fallback2{-1, -1};
    const Case2 cases2[] = {
        {PuxNumberWithFloat(1.5f), {1.5f, 1.5f}},
        {PuxNumberWithInt(2), {2, 2}},
        {text("(1,2)"), {1, 2}},
        {text("{3,4}"), {3, 4}},
        {text("7"), {7, 7}},
        {text("(7)"), fallback2},
        {text("{7}"), fallback2},
        {text("x"), fallback2},
        {text(""), fallback2},
        {PuxPointObjectWithPoint(PuxPoint{5, 6}), {5, 6}},
        {dictionary(), fallback2},
    };
    // One number, boxed or as bare text, fills both components, but a lone number in parentheses
    // or braces gives the fallback.
    for (const Case2& c : cases2) {
        PuxDictionary* d = dictionary();
        d->set(text("v"), c.value);
        const PuxVector2 v = d->vector2ForKey("v", fallback2);
        EXPECT_EQ(v.x, c.expected.x) << c.value->cString();
        EXPECT_EQ(v.y, c.expected.y) << c.value->cString();
    }

    PuxDictionary* d = dictionary();
    d->set(text("full"), text("{1,2,3,4}"));
    d->set(text("partial"), text("{1,2"));
    d->set(text("none"), text("abc"));
    d->set(text("number"), PuxNumberWithInt(5));
    const PuxVector3 fallback3{-1, -1, -1};
    const PuxVector4 fallback4{-1, -1, -1, -1};
    struct Case34 {
        const char* key;
        std::vector<float> vector3;
        std::vector<float> vector4;
    };
    const Case34 cases34[] = {
        {"full", {1, 2, 3}, {1, 2, 3, 4}},           {"partial", {1, 2, 0}, {1, 2, 0, 0}},
        {"none", {0, 0, 0}, {0, 0, 0, 0}},           {"number", {-1, -1, -1}, {-1, -1, -1, -1}},
        {"missing", {-1, -1, -1}, {-1, -1, -1, -1}},
    };
    // Braced text fills the first three or four values and zeros the rest, even without its
    // closing brace; text with no numbers gives zeros; unlike vector2, a number gives the
    // fallback.
    for (const Case34& c : cases34) {
        const PuxVector3 v3 = d->vector3ForKey(c.key, fallback3);
        const PuxVector4 v4 = d->vector4ForKey(c.key, fallback4);
        EXPECT_EQ((std::vector<float>{v3.x, v3.y, v3.z}), c.vector3) << c.key;
        EXPECT_EQ((std::vector<float>{v4.x, v4.y, v4.z, v4.w}), c.vector4) << c.key;
    }
}

TEST_F(DictionaryTest, FloatOrPercent) {
    PuxDictionary* d = dictionary();
    d->set(text("percent"), text("25%"));
    d->set(text("plain"), text("25"));
    d->set(text("number"), PuxNumberWithFloat(0.5f));
    d->set(text("lone"), text("%"));
    d->set(text("object"), PuxPointObjectWithPoint(PuxPoint{1, 1}));
    // A trailing % divides by 100, so "25%" is 0.25 while "25" stays 25; a lone % and a point give
    // 0, and only a missing key gives the fallback.
    EXPECT_FLOAT_EQ(d->floatOrPercentForKey("percent", -1), 0.25f);
    EXPECT_FLOAT_EQ(d->floatOrPercentForKey("plain", -1), 25.0f);
    EXPECT_FLOAT_EQ(d->floatOrPercentForKey("number", -1), 0.5f);
    EXPECT_FLOAT_EQ(d->floatOrPercentForKey("lone", -1), 0.0f);
    EXPECT_FLOAT_EQ(d->floatOrPercentForKey("object", -1), 0.0f);
    EXPECT_FLOAT_EQ(d->floatOrPercentForKey("missing", -1), -1.0f);
}

TEST_F(DictionaryTest, ContainerGettersCheckTheType) {
    PuxDictionary* d = dictionary();
    PuxDictionary* nested = dictionary();
    auto* array = PuxNew<PuxArray<PuxObject*>>();
    PuxData* data = PuxNew<PuxData>();
    d->set(text("dict"), nested);
    d->set(text("array"), array);
    d->set(text("data"), data);
    EXPECT_EQ(d->dictionaryForKey("dict", nullptr), nested);
    EXPECT_EQ(d->arrayForKey("array", nullptr), array);
    EXPECT_EQ(d->dataForKey("data", nullptr), data);
    for (const char* key : {"dict", "array", "data", "missing"}) {
        const std::string name = key;
        // d itself is the fallback, so getting d back shows the type check refused the value.
        EXPECT_EQ(d->dictionaryForKey(key, d) == d, name != "dict") << key;
        EXPECT_EQ(d->arrayForKey(key, nullptr) == nullptr, name != "array") << key;
        EXPECT_EQ(d->dataForKey(key, nullptr) == nullptr, name != "data") << key;
    }
}

// Typed setters and frame values

TEST_F(DictionaryTest, SettersBoxNewObjects) {
    PuxDictionary* d = dictionary();
    EXPECT_EQ(d->setIntForKey("int", 1), 1);
    PuxObject* stored = d->objectForCStringKey("int");
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isIntegerNumber());
    // setIntForKey boxes a new number instead of the shared instance for 1, held once by the
    // dictionary and not autoreleased.
    EXPECT_NE(stored, static_cast<PuxObject*>(PuxNumberWithInt(1)));
    EXPECT_EQ(stored->retainCount(), 1u);
    EXPECT_EQ(stored->autoreleaseCount.load(), 0);
    EXPECT_EQ(d->setFloatForKey("float", 0.5f), 0.5f);
    EXPECT_TRUE(d->objectForCStringKey("float")->isFloatNumber());
    EXPECT_EQ(d->floatForKey("float", 0), 0.5f);

    d->setPointForKey("point", PuxPoint{1, 2});
    d->setRectForKey("rect", PuxRect{{1, 2}, {3, 4}});
    d->setQuadForKey("quad", PuxQuad{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}});
    EXPECT_EQ(d->objectForCStringKey("point")->typeId(), uint32_t(PuxTypePointObject));
    EXPECT_EQ(d->objectForCStringKey("rect")->typeId(), uint32_t(PuxTypeRectObject));
    EXPECT_EQ(d->objectForCStringKey("quad")->typeId(), uint32_t(PuxTypeQuadObject));
    EXPECT_EQ(d->pointForKey("point", PuxPoint{0, 0}).y, 2);
    expectRect(d->rectForKey("rect", PuxRect{}), 1, 2, 3, 4, "rect");
    expectQuad(d->quadForKey("quad", PuxQuad{}), {1, 2, 3, 4, 5, 6, 7, 8}, "quad");
    // Each geometric setter's boxed object is likewise held once.
    for (const char* key : {"point", "rect", "quad"}) {
        EXPECT_EQ(d->objectForCStringKey(key)->retainCount(), 1u) << key;
    }

    d->setColorForKey("color", PuxColor{1, 0.5f, 0, 1});
    d->setVector4ForKey("vector4", PuxVector4{0.25f, 2, -3, 1e7f});
    d->setVector3ForKey("vector3", PuxVector3{1, 2, 3.5f});
    // Colours and vectors are stored as braced text, which colorForKey and vector3ForKey parse
    // back; 1e7 prints as 1e+07.
    EXPECT_STREQ(d->stringForKey("color", nullptr)->cString(), "{1,0.5,0,1}");
    EXPECT_STREQ(d->stringForKey("vector4", nullptr)->cString(), "{0.25,2,-3,1e+07}");
    EXPECT_STREQ(d->stringForKey("vector3", nullptr)->cString(), "{1,2,3.5}");
    expectColor(d->colorForKey("color", PuxColor{}), 1, 0.5f, 0, 1, "color");
    EXPECT_EQ(d->vector3ForKey("vector3", PuxVector3{}).z, 3.5f);

    // Setting an existing key replaces its value; a null key stores nothing.
    EXPECT_EQ(d->setIntForKey("float", 7), 7);
    EXPECT_TRUE(d->objectForCStringKey("float")->isIntegerNumber());
    const int32_t before = d->count();
    // With a null key each setter still returns the value given but stores nothing.
    EXPECT_EQ(d->setIntForKey(nullptr, 3), 3);
    EXPECT_EQ(d->setColorForKey(nullptr, PuxColor{1, 1, 1, 1}).r, 1);
    EXPECT_EQ(d->setPointForKey(nullptr, PuxPoint{4, 5}).y, 5);
    EXPECT_EQ(d->count(), before);
}

TEST_F(DictionaryTest, FrameValues) {
    PuxDictionary* d = dictionary();
    d->set(text("x"), PuxNumberWithFloat(1.7f));
    d->set(text("y"), text("3"));
    // pointValue reads "x" and "y" as whole numbers, 1.7 giving 1, whether stored as numbers or
    // text.
    const PuxPoint point = d->pointValue();
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(point.y, 3);
    d->setIntForKey("w", 10);
    d->set(text("h"), text("20"));
    EXPECT_EQ(d->sizeValue().x, 10);
    EXPECT_EQ(d->sizeValue().y, 20);
    // The frame's corner is origin plus size: (1 + 10, 3 + 20) = (11, 23).
    expectRect(d->rectFromFrame(), 1, 3, 11, 23, "frame");
    expectRect(dictionary()->rectFromFrame(), 0, 0, 0, 0, "empty frame");
}

} // namespace
