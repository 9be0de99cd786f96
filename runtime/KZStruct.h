// KZStruct: an immutable boxed copy of a raw C structure, tagged with a semantic string naming
// what the bytes are, so structures can travel through properties and collections.
#pragma once

#include <cstddef>
#include <cstdint>

struct KZClass;
struct KZEggUnarchiver;
struct KZString;
struct KZStruct;

KZClass* KZStructClass();
// The class's Allocation alloc: a static placeholder for KZStruct itself, NULL for other classes.
void* KZStructAllocPlaceholder(KZClass* cls, size_t extraBytes);
// Init of the placeholder (+1): a new object with a copy of the semantic and of the bytes. NULL
// receiver, NULL bytes or size 0 give NULL; any receiver but the placeholder ends the process.
KZStruct* KZStructInit(void* object, KZString* semantic, const void* bytes, size_t size);
// The Egg init: the string under "semantic" and the bytes of the binary attribute "value".
KZStruct* KZStructInitWithEgg(void* object, KZEggUnarchiver* unarchiver);
// Borrowed; NULL or 0 for NULL.
KZString* KZStructGetSemantic(KZStruct* value);
size_t KZStructGetSize(KZStruct* value);
const void* KZStructGetValuePtr(KZStruct* value);
// Copies the bytes into buffer only when size and semantic match the stored ones, and answers
// the bytes copied; a mismatch is reported and answers 0 with the buffer untouched.
size_t KZStructGetValue(KZStruct* value, KZString* semantic, void* buffer, size_t size);
// KZStrHash64 of the bytes; 0 for NULL.
uint64_t KZStructHash(KZStruct* value);
// Comparison slots: by semantic, then size (smaller first), then bytes.
bool KZStructEqual(const KZStruct* value, const void* other);
int32_t KZStructCompare(const KZStruct* value, const void* other);
// An autoreleased "<class name> (<semantic>)".
KZString* KZStructGetDescription(KZStruct* value);
