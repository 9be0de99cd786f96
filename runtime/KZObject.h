// The object header that begins every runtime object, its count word, and the life of an object:
// allocation (with the small-object pools), the init and finalize chains, counting and
// deallocation. Classes are in KZClass.h; what an object can do is found through KZInterface.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct KZClass;

// Every runtime object starts with these fields; its class's own fields follow directly.
struct KZObject {
    KZClass* cls;       // retained for the object's whole life
    uint32_t countWord; // changed only through atomic operations once the object is shared
    uint32_t tag;       // free for the class's own use
};

// The count word: bits 0-25 count, bit 26 never set (an overflowing count would carry into it),
// bit 27 static, bits 28-30 small-object pool index (0: kz_malloc, 1-4: runtime pool 0-3),
// bit 31 has metadata.
constexpr uint32_t KZObjectCountMask = 0x03FFFFFF;
constexpr uint32_t KZObjectStaticBit = 0x08000000;
constexpr uint32_t KZObjectPoolIndexShift = 28;
constexpr uint32_t KZObjectPoolIndexMask = 0x70000000;
constexpr uint32_t KZObjectMetadataBit = 0x80000000;
// The count word of a record placed in the program's data: static, with a count of one.
constexpr uint32_t KZStaticCountWord = KZObjectStaticBit | 1;

// An init function returns the object to use (possibly another one, or NULL when it refuses).
typedef void* (*KZInitFunction)(void* object);
// A finalize function releases what its own class's fields hold; the chain calls the others.
typedef void (*KZFinalizeFunction)(void* object);

// The class's Allocation alloc: a new object with a count of one, not yet initialised. NULL
// class gives NULL.
void* KZAlloc(KZClass* cls, size_t extraBytes);
// Runs the first init function from the object's class upwards and returns what it returns;
// without any the object comes back unchanged. Passing over a class with the no-implicit-init
// option is fatal. NULL gives NULL.
void* KZInit(void* object);
// The same walk from the given class, for init functions to call with their superclass.
void* KZSuperInit(void* object, KZClass* cls);
// Every finalize function from the object's class up to the root, most-derived first.
void KZFinalize(void* object);
// The class's Allocation dealloc.
void KZDealloc(void* object);

// The default alloc: instance size plus extraBytes, from the smallest runtime pool that holds
// them when the pools are on, else from kz_malloc; the whole block comes zeroed.
void* KZAllocObject(KZClass* cls, size_t extraBytes);
// The default dealloc: turns the object into a zombie in zombie mode, otherwise returns its
// memory; then releases its class.
void KZDeallocObject(void* object);

// NULL and static objects come back untouched; otherwise one more reference.
void* KZRetain(void* object);
// NULL and static objects are left alone; otherwise one reference less, and at zero the object
// is finalized and deallocated. Always answers NULL, so a field can be released and cleared in
// one assignment.
void* KZRelease(void* object);
// Releases only the last reference: at a count of one the object is finalized and deallocated and
// NULL comes back; at any other count, or when another thread changes the count meanwhile, the
// object comes back untouched. NULL and static objects come back as they are.
void* KZTryRelease(void* object);
