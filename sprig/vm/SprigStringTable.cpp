// The intern table: hashing into chained buckets, growth, removal of collected strings and the
// purge that ends a VM's strings.
#include "sprig/vm/SprigStringTable.h"

#include "sprig/vm/SprigString.h"

#include "engine/foundation/PuxLog.h"

#include <cstring>
#include <new>

namespace Sprig {

namespace {

constexpr int32_t InitialBucketCount = 4096;
constexpr float MaximumLoad = 0.75f;

StringTable* currentTable = nullptr;

} // namespace

StringTable::~StringTable() {
    purge();
    delete[] buckets;
    if (currentTable == this) currentTable = nullptr;
}

String* StringTable::bucket(int32_t index) const {
    if (buckets == nullptr || index < 0 || index >= bucketCount) return nullptr;
    return buckets[index];
}

String* StringTable::intern(const char* text, int32_t length, bool permanent) {
    if (text == nullptr) return nullptr;
    if (buckets == nullptr) resize(InitialBucketCount);
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    uint64_t h = sourceHash(text, length);
    String** head = &buckets[h & static_cast<uint64_t>(bucketCount - 1)];
    for (String* string = *head; string != nullptr; string = string->next) {
        if (string->length == length && std::memcmp(string->text, text, static_cast<size_t>(length)) == 0) {
            if (permanent && !string->isStatic()) RefCounted::makeStatic(string);
            return string;
        }
    }
    String* string = String::create(text, length, static_cast<uint32_t>(h), permanent);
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

void StringTable::resize(int32_t n) {
    PuxLogDebug("Resize StringTable to %d", n);
    if (n < 1 || (buckets != nullptr && n == bucketCount)) return;
    String** fresh = new String*[static_cast<size_t>(n)]();
    collisionCount = 0;
    for (int32_t index = 0; index < bucketCount; index++) {
        String* string = buckets[index];
        while (string != nullptr) {
            String* following = string->next;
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
}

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

} // namespace Sprig
