// The dictionary's table: buckets of entry chains chosen by the key's cached CRC-64, growth by
// eightfold steps up to 512 buckets and by the entry count beyond, storage and removal, whole-table
// operations, iteration and the text forms. The typed getters and setters are in PuxDictionaryValues.cpp.
#include "engine/foundation/PuxDictionary.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxString.h"

#include "sys/GloamrunAssert.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t InitialBucketCount = 8;
// Below this many buckets the table grows eightfold; from it on, to the entry count.
constexpr uint32_t EightfoldGrowthLimit = 512;

// A string over a caller's C text, for looking up C-string keys without copying them. It lives
// on the stack and never owns its text.
class BorrowedKey : public PuxString {
public:
    explicit BorrowedKey(const char* key) : PuxString(WithoutText{}) {
        text = const_cast<char*>(key);
        length = int32_t(std::strlen(key));
    }
    ~BorrowedKey() override { text = nullptr; }
};

bool sameText(const PuxString* a, const PuxString* b) {
    return a->length == b->length &&
           (a->length == 0 || std::memcmp(a->text, b->text, size_t(a->length)) == 0);
}

uint32_t roundUpToPowerOfTwo(uint32_t value) {
    uint32_t result = 1;
    while (result < value) {
        result <<= 1;
    }
    return result;
}

int32_t* newBucketArray(uint32_t count) {
    auto* heads = static_cast<int32_t*>(std::malloc(size_t(count) * sizeof(int32_t)));
    if (heads == nullptr) PuxContainerOutOfMemory();
    std::memset(heads, 0xFF, size_t(count) * sizeof(int32_t)); // every head -1
    return heads;
}

// Releases the keys and values of a detached entry array (free slots have no key) and frees it.
void releaseEntries(PuxDictionary::Entry* entries, int32_t slotsUsed) {
    for (int32_t i = 0; i < slotsUsed; i++) {
        if (entries[i].key == nullptr) continue;
        PuxRelease(entries[i].key);
        PuxRelease(entries[i].value);
    }
    std::free(entries);
}

} // namespace

// Construction and the object operations

PuxDictionary::PuxDictionary()
    : lookup(nullptr), buckets(nullptr), bucketMask(InitialBucketCount - 1), entries(nullptr), entryCount(0),
      entrySlotsUsed(0), entryCapacity(0), freeEntry(-1) {
    type = PuxTypeDictionary;
}

PuxDictionary::PuxDictionary(PuxDictionary* other) : PuxDictionary() {
    setDictionary(other);
}

PuxDictionary::~PuxDictionary() {
    releaseEntries(entries, entrySlotsUsed);
    std::free(buckets);
    PuxRelease(lookup);
}

PuxDictionary* PuxDictionary::copy() {
    PuxDictionary* result = PuxNew<PuxDictionary>();
    if (result == nullptr) return nullptr;
    for (const iterator& entry : *this) {
        result->set(entry.key(), entry.value()->copy());
    }
    return result;
}

PuxPoint PuxDictionary::pointValue(PuxPoint) {
    return PuxPoint{float(intForKey("x", 0)), float(intForKey("y", 0))};
}

PuxString* PuxDictionary::description() {
    return PuxStringWithFormat("PuxDictionary with %d keys.", entryCount);
}

PuxString* PuxDictionary::jsonString(int32_t indent) {
    PuxMutableString* text = PuxNew<PuxMutableString>("{\n");
    if (text == nullptr) return nullptr;
    for (const iterator& entry : *this) {
        text->appendCharacter('\t');
        text->appendString(entry.key());
        text->appendCString(" = ");
        text->appendString(entry.value()->jsonString(indent));
        text->appendCharacter('\n');
    }
    return text->appendCString("}\n");
}

// The table

int32_t PuxDictionary::find(const PuxString* key, uint64_t hash) const {
    if (entryCount == 0) return -1;
    for (int32_t i = buckets[hash & bucketMask]; i >= 0; i = entries[i].next) {
        const Entry& entry = entries[i];
        if (entry.hash == hash && sameText(entry.key, key)) return i;
    }
    return -1;
}

int32_t PuxDictionary::findCString(const char* key) const {
    if (key == nullptr || entryCount == 0) return -1;
    BorrowedKey borrowed(key);
    return find(&borrowed, borrowed.hash());
}

PuxObject* PuxDictionary::valueForCStringKey(const char* key) const {
    const int32_t found = findCString(key);
    return found >= 0 ? entries[found].value : nullptr;
}

void PuxDictionary::reserveForInsert() {
    if (buckets == nullptr) buckets = newBucketArray(bucketMask + 1);
    const uint32_t bucketTotal = bucketMask + 1;
    const uint32_t needed = uint32_t(entryCount) + 1;
    if (needed <= bucketTotal) return;
    uint32_t grown = needed;
    if (bucketTotal < EightfoldGrowthLimit && bucketTotal * 8 > needed) grown = bucketTotal * 8;
    rehash(roundUpToPowerOfTwo(grown));
}

// Moves every entry to the new buckets in iteration order, appending to each new chain, so
// entries that share a bucket keep their relative order.
void PuxDictionary::rehash(uint32_t newBucketCount) {
    int32_t* heads = newBucketArray(newBucketCount);
    int32_t* tails = newBucketArray(newBucketCount);
    const uint32_t newMask = newBucketCount - 1;
    int32_t moved = 0;
    for (uint32_t bucket = 0; bucket <= bucketMask; bucket++) {
        int32_t i = buckets[bucket];
        while (i >= 0) {
            moved++;
            const int32_t next = entries[i].next;
            const uint32_t target = uint32_t(entries[i].hash & newMask);
            entries[i].next = -1;
            if (tails[target] < 0) {
                heads[target] = i;
            } else {
                entries[tails[target]].next = i;
            }
            tails[target] = i;
            i = next;
        }
    }
    GLOAMRUN_ASSERT(moved == entryCount, "every entry is in exactly one chain");
    std::free(tails);
    std::free(buckets);
    buckets = heads;
    bucketMask = newMask;
}

int32_t PuxDictionary::takeFreeEntry() {
    if (freeEntry >= 0) {
        const int32_t slot = freeEntry;
        freeEntry = entries[slot].next;
        return slot;
    }
    if (entrySlotsUsed == entryCapacity) {
        if (entryCapacity == INT32_MAX) PuxContainerOutOfMemory();
        const int64_t doubled = entryCapacity < 4 ? 8 : int64_t(entryCapacity) * 2;
        const int32_t grown = doubled > INT32_MAX ? INT32_MAX : int32_t(doubled);
        auto* larger = static_cast<Entry*>(std::realloc(entries, size_t(grown) * sizeof(Entry)));
        if (larger == nullptr) PuxContainerOutOfMemory();
        entries = larger;
        entryCapacity = grown;
    }
    return entrySlotsUsed++;
}

// Storage

PuxObject* PuxDictionary::setObjectForKey(PuxString* key, PuxObject* value, bool handOver) {
    if (key == nullptr || value == nullptr || !key->isString()) {
        // A reference handed over must not be lost when nothing can be stored.
        if (handOver) PuxRelease(value);
        return nullptr;
    }
    const uint64_t hash = key->hash();
    const int32_t found = find(key, hash);
    if (found >= 0) {
        // Replaced in place: the new key and value are taken before the old ones are let go, so
        // storing the same objects again is safe.
        Entry& entry = entries[found];
        PuxString* oldKey = entry.key;
        PuxObject* oldValue = entry.value;
        entry.key = PuxRetain(key);
        entry.value = handOver ? value : PuxRetain(value);
        PuxRelease(oldKey);
        PuxRelease(oldValue);
        return value;
    }
    reserveForInsert();
    const int32_t slot = takeFreeEntry();
    entries[slot] = Entry{hash, PuxRetain(key), handOver ? value : PuxRetain(value), -1};
    int32_t* link = &buckets[hash & bucketMask];
    while (*link >= 0) {
        link = &entries[*link].next;
    }
    *link = slot;
    entryCount++;
    return value;
}

void PuxDictionary::storeNew(const char* key, PuxObject* value) {
    if (value == nullptr) return;
    const int32_t found = findCString(key);
    if (found >= 0) {
        // The key already stored has the same text, so it serves as well as a new one.
        PuxObject* oldValue = entries[found].value;
        entries[found].value = value;
        PuxRelease(oldValue);
        return;
    }
    PuxString* keyString = PuxNewKept<PuxString>(key);
    setObjectForKey(keyString, value, true);
    PuxRelease(keyString);
}

PuxObject* PuxDictionary::objectForKey(PuxObject* key, PuxObject* defaultValue) {
    if (key == nullptr || !key->isString() || entryCount == 0) return defaultValue;
    PuxString* string = static_cast<PuxString*>(key);
    const int32_t found = find(string, string->hash());
    return found >= 0 ? entries[found].value : defaultValue;
}

PuxObject* PuxDictionary::objectForCStringKey(const char* key, PuxObject* defaultValue) {
    PuxObject* value = valueForCStringKey(key);
    return value != nullptr ? value : defaultValue;
}

void PuxDictionary::removeObjectForKey(PuxObject* key) {
    if (key == nullptr || !key->isString() || entryCount == 0) return;
    PuxString* string = static_cast<PuxString*>(key);
    const uint64_t hash = string->hash();
    int32_t* link = &buckets[hash & bucketMask];
    while (*link >= 0) {
        Entry& entry = entries[*link];
        if (entry.hash == hash && sameText(entry.key, string)) break;
        link = &entry.next;
    }
    if (*link < 0) return;
    const int32_t slot = *link;
    Entry& entry = entries[slot];
    *link = entry.next;
    PuxString* oldKey = entry.key;
    PuxObject* oldValue = entry.value;
    entry.key = nullptr;
    entry.value = nullptr;
    entry.next = freeEntry;
    freeEntry = slot;
    entryCount--;
    // Released only once the entry is gone: the key given may be the stored one itself.
    PuxRelease(oldKey);
    PuxRelease(oldValue);
}

void PuxDictionary::removeAllObjects() {
    Entry* detached = entries;
    const int32_t slotsUsed = entrySlotsUsed;
    entries = nullptr;
    entryCount = 0;
    entrySlotsUsed = 0;
    entryCapacity = 0;
    freeEntry = -1;
    if (buckets != nullptr) std::memset(buckets, 0xFF, size_t(bucketMask + 1) * sizeof(int32_t));
    // The table is empty before anything is released, so a destructor that reaches it sees it so.
    releaseEntries(detached, slotsUsed);
}

void PuxDictionary::setDictionary(PuxDictionary* other) {
    if (other == this) return;
    // The other may be held only by this dictionary, which is about to let go of it.
    PuxRetain(other);
    removeAllObjects();
    if (other != nullptr) {
        for (const iterator& entry : *other) {
            set(entry.key(), entry.value());
        }
    }
    PuxRelease(other);
}

PuxDictionary* PuxDictionary::mergeDictionary(PuxDictionary* other, bool overwrite) {
    if (other == nullptr || other == this) return this;
    // The other may be one of this dictionary's values, which the merge may replace.
    PuxRetain(other);
    for (const iterator& entry : *other) {
        if (overwrite || find(entry.key(), entry.key()->hash()) < 0) set(entry.key(), entry.value());
    }
    PuxRelease(other);
    return this;
}

void PuxDictionary::setLookupDictionary(PuxDictionary* newLookup) {
    PuxAssign(lookup, newLookup);
}

PuxArray<PuxString*>* PuxDictionary::allKeys(bool sorted) {
    PuxArray<PuxString*>* keys = PuxStringArrayNew();
    if (keys == nullptr) return nullptr;
    for (const iterator& entry : *this) {
        keys->addObject(entry.key());
    }
    if (sorted) keys->sortByText(1);
    return keys;
}

// Iteration

PuxDictionary::iterator PuxDictionary::begin() const {
    if (entryCount == 0) return end();
    for (uint32_t bucket = 0; bucket <= bucketMask; bucket++) {
        if (buckets[bucket] >= 0) return iterator(this, bucket, buckets[bucket]);
    }
    return end();
}

PuxDictionary::iterator& PuxDictionary::iterator::operator++() {
    entry = dictionary->entries[entry].next;
    while (entry < 0 && bucket < dictionary->bucketMask) {
        bucket++;
        entry = dictionary->buckets[bucket];
    }
    if (entry < 0) bucket = dictionary->bucketMask + 1;
    return *this;
}

// Construction helpers

PuxDictionary* PuxDictionaryWithObjectList(PuxObject* const* items, int32_t count) {
    PuxDictionary* dictionary = PuxNew<PuxDictionary>();
    if (dictionary == nullptr || items == nullptr) return dictionary;
    for (int32_t i = 0; i + 1 < count && items[i] != nullptr; i += 2) {
        if (items[i]->isString()) dictionary->set(static_cast<PuxString*>(items[i]), items[i + 1]);
    }
    return dictionary;
}

PuxDictionary* PuxDictionaryWithDictionary(PuxDictionary* other) {
    return PuxNew<PuxDictionary>(other);
}
