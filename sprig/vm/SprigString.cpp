// Script strings: their byte copy, the byte access scripts use, and the source hash.
#include "sprig/vm/SprigString.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Sprig {

uint64_t sourceHash(const char* bytes, int32_t length) {
    uint64_t h = 0x6C53A24A53B2CB79ull + static_cast<uint64_t>(static_cast<int64_t>(length));
    // Long texts are sampled by a falling counter: one byte per step, the bytes themselves taken
    // consecutively from the start. A negative length consumes nothing.
    int32_t step = (length >> 8) | 1;
    const char* cursor = bytes;
    for (int32_t left = length; length > 0 && left >= step; left -= step) {
        uint64_t byte = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(*cursor++)));
        h ^= (h << 5) + (h >> 2) + byte;
    }
    return h != 0 ? h : 1;
}

String* String::create(const char* bytes, int32_t length, uint32_t hash, bool permanent) {
    void* block = std::malloc(sizeof(String) + static_cast<size_t>(length) + 1);
    if (block == nullptr) throw std::bad_alloc();
    try {
        return new (block) String(bytes, length, hash, permanent);
    } catch (const std::bad_alloc&) {
        // The registry could not take the string.
        std::free(block);
        throw;
    }
}

String::String(const char* bytes, int32_t length, uint32_t hash, bool permanent)
    : text(reinterpret_cast<char*>(this + 1)), length(length), cachedHash(hash) {
    if (length > 0) std::memcpy(text, bytes, static_cast<size_t>(length));
    text[length] = 0;
    if (permanent) {
        externalRefs = StaticRefCount;
    } else {
        registerObject(this);
    }
}

int32_t String::charAt(int32_t position, char* out) const {
    if (position < 0 || position >= length) return -1007;
    if (out != nullptr) *out = text[position];
    return 0;
}

} // namespace Sprig
