// KZData: the runtime's immutable byte buffer, and KZMutableData, its growable subclass. Both are
// Streams with a byte cursor; the tag word says what the bytes are (a scalar type code, 0 unset).
#pragma once

#include "runtime/KZGenericArray.h"

#include <cstddef>
#include <cstdint>

struct KZClass;
struct KZData;
struct KZEggArchiver;
struct KZEggUnarchiver;
struct KZString;

KZClass* KZDataClass();
KZClass* KZMutableDataClass();

// The class init: empty bytes, cursor 0.
void* KZDataInit(void* object);
// Frees owned storage; storage wrapped without a copy is left to its owner.
void KZDataFinalize(void* object);

// Inits of a KZAlloc result; each gives NULL for NULL.
// A copy of the bytes; NULL bytes give none.
KZData* KZDataInitWithBytes(void* object, const void* bytes, int64_t length);
// Wraps the caller's bytes without copying; they must stay alive and unchanged while the object
// lives. A mutable object takes its own copy before its first change (and before handing out a
// writable pointer), so the caller's bytes are never written or freed.
KZData* KZDataInitWithBytesNoCopy(void* object, const void* bytes, int64_t length);
// That many zero bytes.
KZData* KZDataInitWithLength(void* object, int64_t length);
// Empty, with storage reserved.
KZData* KZDataInitWithCapacity(void* object, int64_t capacity);
// The whole file at the path (a string), read in one call; only the bytes actually read are
// kept. A path that cannot be opened as a file gives NULL (the object is released); an argument
// that is no string is reported and gives an empty object.
KZData* KZDataInitWithContentsOfFile(void* object, void* path);

// +1 copies: KZDataCopy keeps the source's class (a mutable source gives a mutable copy),
// KZDataMutableCopy always gives a KZMutableData. Both keep the element type. NULL gives NULL.
KZData* KZDataCopy(KZData* data);
KZData* KZDataMutableCopy(KZData* data);
// An exact KZMutableData becomes a KZData; answers the object.
KZData* KZDataMakeImmutable(KZData* data);

// Access; a NULL data object gives 0 or NULL without a message.
int64_t KZDataGetLength(KZData* data);
// Index errors are reported and give NULL.
const void* KZDataGetBytePtr(KZData* data, int64_t index);
const void* KZDataGetByteEnd(KZData* data);
// A range ending at the end is valid; one starting there gives NULL without a message. Ranges
// outside the bytes are reported and give NULL.
const void* KZDataGetByteRange(KZData* data, KZRange range);
// Copies the range into buffer and answers its length; 0 for an empty or invalid range or a NULL
// buffer (both reported).
int64_t KZDataGetBytes(KZData* data, KZRange range, void* buffer);
// As the read forms, for kinds of KZMutableData only (others are reported).
void* KZDataGetMutableBytePtr(KZData* data, int64_t index);
void* KZDataGetMutableByteRange(KZData* data, KZRange range);
uint32_t KZDataGetEncoding(KZData* data);
void KZDataSetEncoding(KZData* data, uint32_t typeCode);
// An autoreleased "<class name> (<length> bytes)".
KZString* KZDataGetDescription(KZData* data);

// Equal bytes, or the same object.
bool KZDataEqual(KZData* data, const void* other);
// memcmp of the common prefix, then the shorter first (-1 or 1); address order when data is NULL
// or other is no data object.
int32_t KZDataCompare(KZData* data, const void* other);
// KZStrHash64 of all bytes, computed on every call; 0 for NULL or empty.
uint64_t KZDataHash(KZData* data);

// Mutation of kinds of KZMutableData; other classes are reported and left alone, NULL does
// nothing, the cursor stays.
// NULL bytes append zeros.
void KZDataAppendBytes(KZData* data, const void* bytes, int64_t length);
void KZDataAppendData(KZData* data, KZData* other);
void KZDataIncreaseLength(KZData* data, int64_t count);
// Longer appends zeros, shorter truncates.
void KZDataSetLength(KZData* data, int64_t length);
void KZDataDeleteBytes(KZData* data, KZRange range);
void KZDataReplaceBytes(KZData* data, KZRange range, const void* bytes, int64_t count);

// The Stream, as for strings: whole elements read or written, seek (origin 0 start, 1 cursor,
// 2 end) clamps into the bytes; writing is for kinds of KZMutableData.
size_t KZDataRead(KZData* data, void* buffer, size_t size, size_t count);
size_t KZDataWrite(KZData* data, const void* bytes, size_t size, size_t count);
int32_t KZDataSeek(KZData* data, int32_t offset, int32_t origin);
int32_t KZDataTell(KZData* data);

// The Egg form, key "data": numbers of the element type when the bytes are whole elements of a
// numeric type, else binary bytes (an empty untyped object adds nothing).
KZData* KZDataInitWithEgg(void* object, KZEggUnarchiver* unarchiver);
void KZDataAddToEgg(KZData* data, KZEggArchiver* archiver);
