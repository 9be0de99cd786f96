// The intern table: hashing into chained buckets, growth, removal of collected strings and the
// purge that ends a VM's strings.
#include "sprig/vm/SprigStringTable.h"

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigString.h"

#include "engine/foundation/PuxLog.h"

#include <cstring>
#include <new>

namespace Sprig {

namespace {

// Bucket indices mask the hash with bucketCount − 1, so the count must be a power of two. Starting
// here and only doubling keeps it one.
constexpr int32_t InitialBucketCount = 4096;
// At 4096 buckets, the 3073rd string pushes the load past 0.75 and doubles the table to 8192.
constexpr float MaximumLoad = 0.75f;

// The table the free functions below use. When null, they give null, or internedString gives back
// its argument unchanged.
StringTable* currentTable = nullptr;

} // namespace

StringTable::~StringTable() {
    purge();
    delete[] buckets;
    // The current pointer is cleared only when it is this table, leaving another current table in
    // place.
    if (currentTable == this) currentTable = nullptr;
}

String* StringTable::bucket(int32_t index) const {
    if (buckets == nullptr || index < 0 || index >= bucketCount) return nullptr;
    return buckets[index];
}

String* StringTable::intern(const char* text, int32_t length, bool permanent) {
    if (text == nullptr) return nullptr;
    if (buckets == nullptr) resize(InitialBucketCount);
    // A negative length means the text is zero-terminated.
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    uint64_t h = sourceHash(text, length);
    String** head = &buckets[h & static_cast<uint64_t>(bucketCount - 1)];
    for (String* string = *head; string != nullptr; string = string->next) {
        if (string->length == length && std::memcmp(string->text, text, static_cast<size_t>(length)) == 0) {
            // Asking for a permanent copy of an existing string makes that string static instead
            // of adding another.
            if (permanent && !string->isStatic()) RefCounted::makeStatic(string);
            return string;
        }
    }
    // The stored hash is the low 32 bits of the same sourceHash that String::hash computes. A
    // resize therefore puts each string in the bucket a lookup would pick.
    String* string = String::create(text, length, static_cast<uint32_t>(h), permanent);
    // collisionCount counts insertions into a bucket that already held a string.
    if (*head != nullptr) collisionCount++;
    string->next = *head;
    *head = string;
    stringCount++;
    if (static_cast<float>(stringCount) > static_cast<float>(bucketCount) * MaximumLoad) {
        try {
            resize(bucketCount * 2);
        } catch (const std::bad_alloc&) {
            // The string is in; the chains just stay longer until a later resize succeeds.
        }
    }
    return string;
}

String* StringTable::intern(String* string) {
    // When a twin already exists it is returned and the given string stays outside. Callers must
    // use the returned pointer.
    if (string == nullptr || string->interned) return string;
    if (buckets == nullptr) resize(InitialBucketCount);
    String** head = &buckets[string->hash() & static_cast<uint32_t>(bucketCount - 1)];
    for (String* twin = *head; twin != nullptr; twin = twin->next) {
        if (twin->length == string->length &&
            std::memcmp(twin->text, string->text, static_cast<size_t>(string->length)) == 0)
            return twin;
    }
    if (*head != nullptr) collisionCount++;
    string->next = *head;
    *head = string;
    string->interned = true;
    // The string moves from the outside count to the table count.
    outsideStringCount--;
    stringCount++;
    if (static_cast<float>(stringCount) > static_cast<float>(bucketCount) * MaximumLoad) {
        try {
            resize(bucketCount * 2);
        } catch (const std::bad_alloc&) {
            // The string is in; the chains just stay longer until a later resize succeeds.
        }
    }
    return string;
}

String* StringTable::join(const char* left, int32_t leftLength, const char* right, int32_t rightLength) {
    const TextPiece pieces[] = {{left, leftLength}, {right, rightLength}};
    return join(pieces, 2);
}

String* StringTable::join(const TextPiece* pieces, int32_t count) {
    int64_t total = 0;
    // Negative piece lengths count as zero, both here and when the bytes are copied.
    for (int32_t i = 0; i < count; i++)
        total += pieces[i].length > 0 ? pieces[i].length : 0;
    if (total > INT32_MAX - 2) return nullptr;
    const auto length = static_cast<int32_t>(total);
    // Long results are built outside the table and interned only later, when first used as a key.
    // Shorter ones fit the stack buffer, since length < LazyInternLength.
    if (length >= LazyInternLength) {
        String* joined = String::createJoined(pieces, count, length);
        outsideStringCount++;
        return joined;
    }
    char buffer[LazyInternLength];
    char* at = buffer;
    for (int32_t i = 0; i < count; i++) {
        if (pieces[i].length <= 0) continue;
        std::memcpy(at, pieces[i].bytes, static_cast<size_t>(pieces[i].length));
        at += pieces[i].length;
    }
    return intern(buffer, length, false);
}

void StringTable::resize(int32_t n) {
    PuxLogDebug("Resize StringTable to %d", n);
    if (n < 1 || (buckets != nullptr && n == bucketCount)) return;
    // If this allocation throws, nothing has changed yet. The table is still whole when intern
    // catches the failure.
    String** fresh = new String*[static_cast<size_t>(n)]();
    collisionCount = 0;
    for (int32_t index = 0; index < bucketCount; index++) {
        String* string = buckets[index];
        while (string != nullptr) {
            String* following = string->next;
            // Rehashing uses each string's cached hash, never its text.
            String** head = &fresh[string->hash() & static_cast<uint32_t>(n - 1)];
            if (*head != nullptr) collisionCount++;
            string->next = *head;
            *head = string;
            string = following;
        }
    }
    delete[] buckets;
    buckets = fresh;
    bucketCount = n;
}

void StringTable::remove(String* string) {
    // An outside string is only deleted. An interned one is unlinked from its chain first, and one
    // not found in its chain is left alone.
    if (string != nullptr && !string->interned) {
        outsideStringCount--;
        delete string;
        return;
    }
    if (string == nullptr || buckets == nullptr) return;
    String** link = &buckets[string->hash() & static_cast<uint32_t>(bucketCount - 1)];
    while (*link != nullptr && *link != string)
        link = &(*link)->next;
    if (*link == nullptr) return;
    *link = string->next;
    stringCount--;
    delete string;
}

void StringTable::purge() {
    for (int32_t index = 0; index < bucketCount; index++) {
        while (String* string = buckets[index]) {
            // The registry's half of destroying a string; the table then frees it itself, so
            // purging works whether or not this table is the current one.
            RefCounted::unregisterForDeletion(string);
            buckets[index] = string->next;
            stringCount--;
            delete string;
        }
    }
    // The strings outside the buckets are found in the registry, downwards, as each removal
    // moves the last registered object into the freed slot.
    for (int32_t index = liveObjectCount() - 1; index >= 0 && outsideStringCount > 0; index--) {
        // The registry may have shrunk below the index since it was chosen.
        if (index >= liveObjectCount()) continue;
        RefCounted* object = liveObjectList()[index];
        if (object == nullptr || object->typeTag() != TypeString || static_cast<String*>(object)->interned)
            continue;
        RefCounted::unregisterForDeletion(object);
        outsideStringCount--;
        delete static_cast<String*>(object);
    }
}

// Logs every string, bucket by bucket.
void StringTable::dump() const {
    for (int32_t index = 0; index < bucketCount; index++) {
        for (String* string = buckets[index]; string != nullptr; string = string->next) {
            PuxLogDebug("%d) %s", index, string->text);
        }
    }
}

StringTable* currentStringTable() {
    return currentTable;
}

void setCurrentStringTable(StringTable* table) {
    currentTable = table;
}

String* internString(const char* text, int32_t length) {
    return currentTable != nullptr ? currentTable->intern(text, length, false) : nullptr;
}

String* internPermanentString(const char* text, int32_t length) {
    return currentTable != nullptr ? currentTable->intern(text, length, true) : nullptr;
}

String* internedString(String* string) {
    return currentTable != nullptr ? currentTable->intern(string) : string;
}

} // namespace Sprig
