// The runtime's byte hashes: h = h * 31 + c from 0, each byte taken as a signed 8-bit value,
// wrapping at the result's width. Strings and the constant-string table use KZCStrHash64, data
// and numbers KZStrHash64, egg archive attributes KZCStrHash32.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t KZStrHash32(const void* bytes, size_t length);
uint64_t KZStrHash64(const void* bytes, size_t length);
// Up to the terminating NUL.
uint32_t KZCStrHash32(const char* string);
uint64_t KZCStrHash64(const char* string);
