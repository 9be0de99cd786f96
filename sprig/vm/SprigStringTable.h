// Sprig::StringTable, the per-VM intern table: at most one Sprig::String per byte sequence, so
// string equality is pointer equality. Chained buckets, 4096 at first use, doubled whenever the
// count passes three quarters of the bucket count. Long strings that concatenation builds stay
// outside the buckets until they are first used as a key, so a text built step by step is not
// hashed at every step. The VM owns its table and makes it current.
#pragma once

#include <cstdint>

namespace Sprig {

class String;
struct TextPiece;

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
    // The interned string with the bytes of a string: the string itself when it is interned or
    // has no twin in the table yet (it then joins the table), else the twin.
    String* intern(String* string);
    // The string of two texts joined: interned when shorter than LazyInternLength, else a new
    // string outside the table. Null when no string can hold them; throws std::bad_alloc when
    // there is no memory for it.
    String* join(const char* left, int32_t leftLength, const char* right, int32_t rightLength);
    // The same for several texts joined in order (pieces of negative length count as empty).
    String* join(const TextPiece* pieces, int32_t count);
    // Unlinks the string and frees it; nothing when it is not in the table. A string outside the
    // table that this table made is freed.
    void remove(String* string);
    // Frees every string, those made outside the buckets too; registered ones leave the
    // live-object registry first.
    void purge();
    // Rebuilds the buckets with n (a power of two) chains.
    void resize(int32_t n);
    // Logs one debug line per string: bucket index and text.
    void dump() const;

    int32_t size() const { return bucketCount; }
    int32_t count() const { return stringCount; }
    int32_t collisions() const { return collisionCount; }
    // Strings made by join that are not interned yet.
    int32_t outsideCount() const { return outsideStringCount; }
    bool initialized() const { return buckets != nullptr; }
    // The chain head of a bucket, for inspection.
    String* bucket(int32_t index) const;

private:
    String** buckets = nullptr;
    int32_t bucketCount = 0;
    int32_t stringCount = 0;
    int32_t collisionCount = 0;
    int32_t outsideStringCount = 0;
};

// Joined texts from this length on are interned only when first used as a key.
constexpr int32_t LazyInternLength = 32;

// The string table of the current VM; null when none is current.
StringTable* currentStringTable();
// The VM makes its table current when it becomes the current VM.
void setCurrentStringTable(StringTable* table);

// Interning into the current table; null when there is none.
String* internString(const char* text, int32_t length = -1);
String* internPermanentString(const char* text, int32_t length = -1);
// The interned form of a string (see StringTable::intern); the string itself when no table is
// current.
String* internedString(String* string);

} // namespace Sprig
