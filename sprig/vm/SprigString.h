// Sprig::String, the immutable interned string of the script heap (tag 516), and the source
// hash that both places strings in the string table and keys the host's compile cache. A long
// string that concatenation makes starts outside the table and is interned when first used as a
// key; equality compares its bytes until then.
#pragma once

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Sprig {

// The 64-bit hash of a byte text. Texts of 256 bytes or more contribute only a leading part.
uint64_t sourceHash(const char* bytes, int32_t length);

// Bytes of text to join; not necessarily zero-terminated.
struct TextPiece {
    const char* bytes;
    int32_t length;
};

class String final : public RefCounted {
public:
    // A new string holding a copy of the bytes in the same allocation as the object; a
    // permanent string is made static, any other one is registered. Only the string table
    // creates strings. Throws std::bad_alloc when there is no memory for it.
    static String* create(const char* bytes, int32_t length, uint32_t hash, bool permanent);
    // A new registered string of the texts joined in order (length is the sum of their lengths),
    // outside the string table (not interned) and with its hash still to compute. Throws
    // std::bad_alloc when there is no memory for it.
    static String* createJoined(const TextPiece* pieces, int32_t count, int32_t length);
    ~String() override = default;
    // The object and its text are one block from malloc, like the other blocks of the heap.
    static void operator delete(void* block) { std::free(block); }

    int32_t typeTag() const override { return TypeString; }

    // The cached low 32 bits of the source hash, computed on first use.
    uint32_t hash() {
        if (cachedHash == 0) cachedHash = static_cast<uint32_t>(sourceHash(text, length));
        return cachedHash;
    }
    // 0 and the byte at a position from 0 to length - 1; -1007 otherwise, leaving out untouched.
    int32_t charAt(int32_t position, char* out) const;

    char* text = nullptr;
    int32_t length = 0;
    uint32_t cachedHash = 0;
    // The next string in the same bucket of the string table.
    String* next = nullptr;
    // In the string table, so no other string has the same bytes. A string outside it may have
    // an interned twin or other twins outside.
    bool interned = true;

private:
    // The text goes right after the object, in the block create allocated.
    String(const char* bytes, int32_t length, uint32_t hash, bool permanent);
    String(const TextPiece* pieces, int32_t count, int32_t length);
};

// Whether two strings hold the same bytes: the same object, or, when one of them is outside the
// string table, the same length and bytes.
inline bool sameText(const String* a, const String* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr || (a->interned && b->interned) || a->length != b->length) return false;
    return std::memcmp(a->text, b->text, static_cast<size_t>(a->length)) == 0;
}

} // namespace Sprig
