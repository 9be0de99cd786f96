// KZByteArray: the growable byte storage that strings, data objects and archives embed by value.
// Owned storage always has four NUL bytes after the last byte, so owned text is a C string;
// external storage is the caller's memory, never written, grown in place or freed.
#pragma once

#include "runtime/KZGenericArray.h"

#include <cstdint>

struct KZByteArray {
    uint8_t* bytes;
    int64_t length;
    int64_t capacity; // 0: the shared empty storage; -1: external storage
};

// The empty state's storage: zeros shared by every empty array, only ever read.
extern const uint8_t KZByteArrayEmptyStorage[];

void KZByteArrayInit(KZByteArray* array);
void KZByteArrayInitWithExternalStorage(KZByteArray* array, const void* bytes, int64_t length);
// Frees owned storage and leaves the empty state.
void KZByteArrayFinalize(KZByteArray* array);
bool KZByteArrayHasExternalStorage(const KZByteArray* array);
// At least that capacity, at least 64 when it grows; the bytes move into owned storage.
void KZByteArrayReserve(KZByteArray* array, int64_t capacity);
// Bytes between the old and the new length are not initialised.
void KZByteArraySetLength(KZByteArray* array, int64_t length);
// Replaces the range by count bytes from the source (zeros when it is NULL); growth takes the
// larger of the new length and capacity + capacity / 4, at least 64. The range is the caller's
// to check. The source may lie in the array's own storage.
void KZByteArrayReplaceBytes(KZByteArray* array, KZRange range, const void* bytes, int64_t count);
void KZByteArrayAppendBytes(KZByteArray* array, const void* bytes, int64_t count);
// Appends zeros up to the next multiple of n and answers how many.
int64_t KZByteArrayAlign(KZByteArray* array, int64_t n);
