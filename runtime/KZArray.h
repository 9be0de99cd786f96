// KZArray and KZMutableArray: the runtime's default list classes, ordered sequences of retained
// object pointers (NULL allowed) in an embedded generic array. Other code reads and changes them
// through the List, Set and Collection interfaces of KZCollection.h; these functions serve the
// classes' own slots and callers that know they hold an array.
#pragma once

#include "runtime/KZGenericArray.h"
#include "runtime/KZObject.h"
#include "runtime/KZSort.h"

#include <cstdarg>
#include <cstdint>

struct KZClass;

// The header and the elements: object pointers of 8 bytes, each holding one reference unless the
// storage is the caller's (KZArrayInitWithCArrayNoCopy).
struct KZArray {
    KZObject header;
    KZGenericArray elements;
};

KZClass* KZArrayClass();
KZClass* KZMutableArrayClass();

// A NULL array does nothing and answers 0 or NULL throughout.
int64_t KZArrayGetCount(KZArray* array);
// Borrowed; NULL with "INTERNAL_KZArrayGetObjectAtIndex: Index %ld is outside 0,%ld" on the
// error channel outside 0 <= index < count.
void* KZArrayGetObjectAtIndex(KZArray* array, int64_t index);
// Copies the range's pointers (not retained) and answers the range's length; a range outside the
// array copies nothing, reports "INTERNAL_KZArrayGetObjectsInRange: Range ..." and answers 0.
int64_t KZArrayGetObjectsInRange(KZArray* array, KZRange range, void** objects);

// Inits run the class's init, then fill the array; each answers the array to use.
// Each object is retained.
KZArray* KZArrayInitWithCArray(void* array, void* const* objects, int64_t count);
// Over the caller's pointers, which must outlive the array: nothing is retained, copied or, at
// finalize, released. A first change makes the array retain its elements and take storage of
// its own.
KZArray* KZArrayInitWithCArrayNoCopy(void* array, void* const* objects, int64_t count);
// The collection's objects in its walk order, retained.
KZArray* KZArrayInitWithCollection(void* array, void* collection);
// The argument objects up to the first NULL, retained.
KZArray* KZArrayInitWithVAObjects(void* array, va_list arguments);

// New arrays (+1) holding the same elements, retained: of the array's own class, or mutable.
KZArray* KZArrayCopy(KZArray* array);
KZArray* KZArrayMutableCopy(KZArray* array);
// A KZMutableArray when option bit 0 is set, else a KZArray, holding each element's
// KZCopyWithOptions with the same options.
KZArray* KZArrayCopyWithOptions(KZArray* array, uint32_t options);

// The mutating functions report "<function>: Expected kind of class KZMutableArray, received
// <class>" and change nothing unless the array is a kind of KZMutableArray. Stored objects are
// retained and replaced ones released; a range outside the array is reported and changes nothing.
void KZArrayAppendObject(KZArray* array, void* object);
void KZArrayAppendCArray(KZArray* array, void* const* objects, int64_t count);
void KZArrayAppendCollection(KZArray* array, void* collection);
void KZArrayReplaceRangeWithCArray(KZArray* array, KZRange range, void* const* objects, int64_t count);
// The collection may be the array itself: it is then read from a copy taken first.
void KZArrayReplaceRangeWithCollection(KZArray* array, KZRange range, void* collection);
void KZArrayReserve(KZArray* array, int64_t capacity);
void KZArrayReverse(KZArray* array);
void KZArrayShuffle(KZArray* array);
void KZArraySort(KZArray* array, KZCompareFunction compare);

// The unchecked forms behind the List slots and the public functions above; their names are the
// ones their range reports carry.
void INTERNAL_KZArrayReplaceRangeWithCArray(KZArray* array, KZRange range, void* const* objects,
                                            int64_t count);
void INTERNAL_KZArrayReplaceRangeWithCollection(KZArray* array, KZRange range, void* collection);
