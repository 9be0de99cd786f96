// Sprig::StringTable, the per-VM intern table: at most one Sprig::String per byte sequence, so
// string equality is pointer equality. Chained buckets, 4096 at first use, doubled whenever the
// count passes three quarters of the bucket count. The VM owns its table and makes it current.
#pragma once

#include <cstdint>

namespace Sprig {

class String;

class StringTable {
public:
    StringTable() = default;
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;
    // Purges every string, permanent ones included, and frees the buckets.
    ~StringTable();

    // The string for the bytes, found or created; null for a null text. A negative length
    // means up to the zero byte. Asking for a permanent string that exists as an ordinary
    // one promotes it: engine code holds permanent keys for the whole run.
    String* intern(const char* text, int32_t length, bool permanent);
    // Unlinks the string and frees it; nothing when it is not in the table.
    void remove(String* string);
    // Frees every string; registered ones leave the live-object registry first.
    void purge();
    // Rebuilds the buckets with n (a power of two) chains.
    void resize(int32_t n);
    // Logs one debug line per string: bucket index and text.
    void dump() const;

    int32_t size() const { return bucketCount; }
    int32_t count() const { return stringCount; }
    int32_t collisions() const { return collisionCount; }
    bool initialized() const { return buckets != nullptr; }
    // The chain head of a bucket, for inspection.
    String* bucket(int32_t index) const;

private:
    String** buckets = nullptr;
    int32_t bucketCount = 0;
    int32_t stringCount = 0;
    int32_t collisionCount = 0;
};

// The string table of the current VM; null when none is current.
StringTable* currentStringTable();
// The VM makes its table current when it becomes the current VM.
void setCurrentStringTable(StringTable* table);

// Interning into the current table; null when there is none.
String* internString(const char* text, int32_t length = -1);
String* internPermanentString(const char* text, int32_t length = -1);

} // namespace Sprig
