// Script strings: their byte copy, the byte access scripts use, and the source hash.
#include "sprig/vm/SprigString.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Sprig {

uint64_t sourceHash(const char* bytes, int32_t length) {
    uint64_t h = 0x6C53A24A53B2CB79ull + static_cast<uint64_t>(static_cast<int64_t>(length));
    // Long texts are sampled by a falling counter that drops by step per byte taken, the bytes
    // themselves taken consecutively from the start: length / step of them. A negative length
    // consumes nothing.
    int32_t step = (length >> 8) | 1;
    int32_t taken = length > 0 ? length / step : 0;
    const auto* cursor = reinterpret_cast<const signed char*>(bytes);
    const signed char* end = cursor + taken;
    // Each byte enters sign-extended to 16 bits (0x80 to 0xFF as 0xFF80 to 0xFFFF).
    auto mix = [](uint64_t value, signed char byte) {
        return value ^ ((value << 5) + (value >> 2) + static_cast<uint16_t>(static_cast<int16_t>(byte)));
    };
    for (; end - cursor >= 4; cursor += 4)
        h = mix(mix(mix(mix(h, cursor[0]), cursor[1]), cursor[2]), cursor[3]);
    for (; cursor < end; cursor++)
        h = mix(h, *cursor);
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

String* String::createJoined(const TextPiece* pieces, int32_t count, int32_t length) {
    void* block = std::malloc(sizeof(String) + static_cast<size_t>(length) + 1);
    if (block == nullptr) throw std::bad_alloc();
    try {
        return new (block) String(pieces, count, length);
    } catch (const std::bad_alloc&) {
        std::free(block);
        throw;
    }
}

String::String(const TextPiece* pieces, int32_t count, int32_t length)
    : text(reinterpret_cast<char*>(this + 1)), length(length), interned(false) {
    char* at = text;
    for (int32_t i = 0; i < count; i++) {
        if (pieces[i].length > 0) std::memcpy(at, pieces[i].bytes, static_cast<size_t>(pieces[i].length));
        at += pieces[i].length > 0 ? pieces[i].length : 0;
    }
    text[length] = 0;
    registerObject(this);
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
