// Egg archives: the runtime's binary form of an object graph. The archiver walks objects through
// their Egg interface and collects typed attributes under hashed keys; the unarchiver reads the
// bytes back and makes each object on demand by class name through the same interface.
#pragma once

#include "runtime/KZEncoding.h"
#include "runtime/KZInterface.h"

#include <cstddef>
#include <cstdint>

struct KZClass;
struct KZData;
struct KZEggArchiver;
struct KZEggUnarchiver;

// The Egg interface, slots in order.
struct KZEggInterface {
    KZInterface base;
    void* (*initWithEgg)(void* object, KZEggUnarchiver* unarchiver);
    void (*addToEgg)(void* object, KZEggArchiver* archiver);
};

// Called for each element of a collection attribute (NULL for a null element); results ignored.
typedef int32_t (*KZEggCollectionCallback)(void* object, void* context);
// Called for each (key, object) of a keyed collection attribute; object may be NULL.
typedef int32_t (*KZEggKeyedCollectionCallback)(void* key, void* object, void* context);

KZClass* KZEggArchiverClass();
KZClass* KZEggUnarchiverClass();

// Writer. Without a root, object 0 is a bare attribute set ("KZHashTable") that top-level
// additions go to; with one, the object is archived as object 0 and nothing is current afterwards.
KZEggArchiver* KZEggArchiverInit(void* archiver);
KZEggArchiver* KZEggArchiverInitWithObject(void* archiver, void* object);
// The object's index (each object stored once, by identity), or -1 when it cannot be archived.
int64_t KZEggArchiveObject(KZEggArchiver* archiver, void* object);

// Additions to the current object; each appends one attribute in call order.
void KZEggAddObject(KZEggArchiver* archiver, const char* key, void* object);
void KZEggAddCollection(KZEggArchiver* archiver, const char* key, void* collection);
void KZEggAddKeyedCollection(KZEggArchiver* archiver, const char* key, void* collection);
void KZEggAddNumberData(KZEggArchiver* archiver, const char* key, KZEncoding encoding, const void* values);
// length 0 measures the C string; text[length] must be NUL.
void KZEggAddTextData(KZEggArchiver* archiver, const char* key, const char* text, size_t length);
void KZEggAddBinaryData(KZEggArchiver* archiver, const char* key, const void* bytes, size_t length);

// The archive's bytes as they stand: an autoreleased mutable data object.
KZData* KZEggArchiverGetArchivedData(KZEggArchiver* archiver);
// The same bytes written to a Stream; the last write's result.
size_t KZEggArchiverWriteToStream(KZEggArchiver* archiver, void* stream);

// Reader. Over data the bytes are not retained and must outlive the unarchiver; a stream is read
// into the unarchiver's own bytes. NULL (the unarchiver released) when the bytes are no archive.
KZEggUnarchiver* KZEggUnarchiverInitWithData(void* unarchiver, KZData* data);
KZEggUnarchiver* KZEggUnarchiverInitWithStream(void* unarchiver, void* stream);
// Borrowed from the unarchiver's cache; NULL when the object cannot be made.
void* KZEggUnarchiverGetObject(KZEggUnarchiver* unarchiver, int64_t index);
void* KZEggGetRootObject(KZEggUnarchiver* unarchiver);

// Reads on the current object, by key hash; a missing attribute or one of another kind reads as
// NULL, 0 or nothing.
KZEncoding KZEggGetEncoding(KZEggUnarchiver* unarchiver, const char* key);
void* KZEggGetObject(KZEggUnarchiver* unarchiver, const char* key);
void KZEggGetCollection(KZEggUnarchiver* unarchiver, const char* key, KZEggCollectionCallback callback,
                        void* context);
void KZEggGetKeyedCollection(KZEggUnarchiver* unarchiver, const char* key,
                             KZEggKeyedCollectionCallback callback, void* context);
// Copies the elements (in this machine's byte order) into a buffer sized from KZEggGetEncoding;
// the element count. A NULL buffer copies nothing and answers the count that would be copied.
uint32_t KZEggGetNumberData(KZEggUnarchiver* unarchiver, const char* key, void* buffer);
// Copies the text without its NUL and writes no terminator; the byte count.
size_t KZEggGetTextData(KZEggUnarchiver* unarchiver, const char* key, char* buffer);
const char* KZEggGetTextDataPtr(KZEggUnarchiver* unarchiver, const char* key, size_t* length);
// Copies only when the stored length equals length; the length, else 0.
size_t KZEggGetBinaryData(KZEggUnarchiver* unarchiver, const char* key, void* buffer, size_t length);
const void* KZEggGetBinaryDataPtr(KZEggUnarchiver* unarchiver, const char* key, size_t* length);
