// Sprig::String, the immutable interned string of the script heap (tag 516), and the source
// hash that both places strings in the string table and keys the host's compile cache.
#pragma once

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>
#include <cstdlib>

namespace Sprig {

// The 64-bit hash of a byte text. Texts of 256 bytes or more contribute only a leading part.
uint64_t sourceHash(const char* bytes, int32_t length);

class String final : public RefCounted {
public:
    // A new string holding a copy of the bytes in the same allocation as the object; a
    // permanent string is made static, any other one is registered. Only the string table
    // creates strings. Throws std::bad_alloc when there is no memory for it.
    static String* create(const char* bytes, int32_t length, uint32_t hash, bool permanent);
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

private:
    // The text goes right after the object, in the block create allocated.
    String(const char* bytes, int32_t length, uint32_t hash, bool permanent);
};

} // namespace Sprig
