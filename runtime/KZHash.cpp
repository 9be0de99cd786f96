// The 31-multiplier hashes. A byte above 0x7F counts as negative, so it is sign-extended to the
// result's width before it is added; unsigned arithmetic gives the wrap-around.
#include "runtime/KZHash.h"

namespace {

template <typename Hash>
Hash addByte(Hash hash, char byte) {
    return hash * 31u + static_cast<Hash>(static_cast<int64_t>(static_cast<int8_t>(byte)));
}

template <typename Hash>
Hash hashBytes(const void* bytes, size_t length) {
    const char* text = static_cast<const char*>(bytes);
    Hash hash = 0;
    for (size_t i = 0; i < length; i++)
        hash = addByte(hash, text[i]);
    return hash;
}

template <typename Hash>
Hash hashCString(const char* string) {
    Hash hash = 0;
    for (const char* c = string; *c != 0; c++)
        hash = addByte(hash, *c);
    return hash;
}

} // namespace

uint32_t KZStrHash32(const void* bytes, size_t length) {
    return hashBytes<uint32_t>(bytes, length);
}
uint64_t KZStrHash64(const void* bytes, size_t length) {
    return hashBytes<uint64_t>(bytes, length);
}
uint32_t KZCStrHash32(const char* string) {
    return hashCString<uint32_t>(string);
}
uint64_t KZCStrHash64(const char* string) {
    return hashCString<uint64_t>(string);
}
