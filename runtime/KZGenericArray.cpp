// Generic arrays. Growth always moves the elements into fresh storage (never a reallocation in
// place), which also turns external storage into owned storage without touching the caller's
// buffer. Reverse and shuffle swap 2-, 4- and 8-byte elements as integers and any other size
// through one temporary element.
#include "runtime/KZGenericArray.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZDiagnostics.h"

#include <cstdlib>
#include <cstring>

namespace {

// Growth never allocates fewer than 32 elements, so the first append of a single element to an
// empty array allocates room for 32.
constexpr int64_t minimumCapacity = 32;
// Generic swaps of elements up to 128 bytes use a stack buffer, and larger elements use one heap
// temporary for the whole pass.
constexpr size_t inlineElementBytes = 128;

// The address is index times elementSize bytes past data, with no bounds check; callers keep index
// within the storage.
char* elementAt(const KZGenericArray* array, int64_t index) {
    return static_cast<char*>(array->data) + index * array->elementSize;
}

size_t bytesOf(const KZGenericArray* array, int64_t count) {
    return static_cast<size_t>(count * array->elementSize);
}

int64_t largerOf(int64_t a, int64_t b) {
    return a > b ? a : b;
}

// Fresh owned storage; the old storage is freed by the caller once nothing reads from it.
char* freshStorage(const KZGenericArray* array, int64_t capacity) {
    return static_cast<char*>(kz_malloc(bytesOf(array, capacity)));
}

// Only a positive capacity means owned storage: 0 means nothing was allocated and -1 marks the
// caller's buffer, so neither is freed.
void freeOldStorage(void* data, int64_t capacity) {
    if (capacity > 0) kz_free(data);
}

// Copying through locals with memcpy makes no alignment assumption about the element addresses,
// and a == b simply writes the same value back.
template <typename Word>
void swapWords(char* a, char* b) {
    Word wordA;
    Word wordB;
    std::memcpy(&wordA, a, sizeof wordA);
    std::memcpy(&wordB, b, sizeof wordB);
    std::memcpy(a, &wordB, sizeof wordB);
    std::memcpy(b, &wordA, sizeof wordA);
}

// Swaps elements by index pairs that `nextPair` gives, choosing the swap once for the element
// size; generic sizes go through a 128-byte stack buffer or, beyond it, one allocation.
template <typename PairSource>
void swapPairs(KZGenericArray* array, PairSource nextPair) {
    const size_t size = static_cast<size_t>(array->elementSize);
    int64_t a = 0;
    int64_t b = 0;
    switch (size) {
    case 2:
        while (nextPair(a, b))
            swapWords<uint16_t>(elementAt(array, a), elementAt(array, b));
        return;
    case 4:
        while (nextPair(a, b))
            swapWords<uint32_t>(elementAt(array, a), elementAt(array, b));
        return;
    case 8:
        while (nextPair(a, b))
            swapWords<uint64_t>(elementAt(array, a), elementAt(array, b));
        return;
    default:
        break;
    }
    char inlineBuffer[inlineElementBytes];
    char* temporary = size <= inlineElementBytes ? inlineBuffer : static_cast<char*>(kz_malloc(size));
    while (nextPair(a, b)) {
        // Shuffle can pick the same index for both sides, and memcpy between identical addresses
        // is undefined, so such pairs are skipped.
        if (a == b) continue;
        std::memcpy(temporary, elementAt(array, a), size);
        std::memcpy(elementAt(array, a), elementAt(array, b), size);
        std::memcpy(elementAt(array, b), temporary, size);
    }
    if (temporary != inlineBuffer) kz_free(temporary);
}

} // namespace

// Nothing is allocated here; data stays NULL until the first growth.
void KZGenericArrayInit(KZGenericArray* array, int64_t elementSize) {
    array->data = nullptr;
    array->elementSize = elementSize;
    array->length = 0;
    array->capacity = 0;
}

void KZGenericArrayInitWithExternalStorage(KZGenericArray* array, void* data, int64_t elementSize,
                                           int64_t length) {
    array->data = data;
    array->elementSize = elementSize;
    array->length = length;
    // A capacity of -1 is below every new length and every requested capacity, so the first
    // replace, reserve or longer length always copies into owned storage.
    array->capacity = -1;
}

void KZGenericArrayFinalize(KZGenericArray* array) {
    // External storage has capacity -1 and is therefore left to the caller.
    freeOldStorage(array->data, array->capacity);
    array->data = nullptr;
    array->length = 0;
    array->capacity = 0;
}

bool KZGenericArrayHasExternalStorage(const KZGenericArray* array) {
    return array->capacity < 0;
}

void* KZGenericArrayGetPointerToElementAtIndex(KZGenericArray* array, int64_t index) {
    if (index < 0 || index >= array->length) {
        KZIndexOutsideError(__func__, index, array->length);
        return nullptr;
    }
    return elementAt(array, index);
}

void KZGenericArrayReplaceElements(KZGenericArray* array, KZRange range, const void* elements,
                                   int64_t count) {
    // An empty range replaced by nothing changes nothing, not even external storage.
    if (range.length == 0 && count == 0) return;
    // For length 10, range {2, 3} and count 1: newLength 8, tail 5 and tailLength 5, so elements
    // 5..9 move to start at index 3.
    const int64_t newLength = array->length - range.length + count;
    const int64_t tail = range.location + range.length;
    const int64_t tailLength = array->length - tail;
    void* oldData = array->data;
    const int64_t oldCapacity = array->capacity;
    bool freeOld = false;
    if (newLength > array->capacity) {
        const int64_t capacity =
            largerOf(largerOf(newLength, array->capacity + array->capacity / 4), minimumCapacity);
        char* data = freshStorage(array, capacity);
        if (oldData != nullptr) {
            // The prefix and the tail go into the new storage around a gap of count elements,
            // which is filled below.
            std::memcpy(data, oldData, bytesOf(array, range.location));
            std::memcpy(data + bytesOf(array, range.location + count), elementAt(array, tail),
                        bytesOf(array, tailLength));
            freeOld = true;
        }
        array->data = data;
        array->capacity = capacity;
    } else if (oldData != nullptr && tailLength > 0) {
        std::memmove(elementAt(array, range.location + count), elementAt(array, tail),
                     bytesOf(array, tailLength));
    }
    array->length = newLength;
    // The gap is filled after the tail has moved; a NULL buffer fills it with zero bytes.
    if (count > 0) {
        if (elements != nullptr) {
            std::memcpy(elementAt(array, range.location), elements, bytesOf(array, count));
        } else {
            std::memset(elementAt(array, range.location), 0, bytesOf(array, count));
        }
    }
    // Only now: the new elements may have come from the old storage.
    if (freeOld) freeOldStorage(oldData, oldCapacity);
}

void KZGenericArrayAppendElements(KZGenericArray* array, const void* elements, int64_t count) {
    // Appending replaces the empty range at the end.
    KZGenericArrayReplaceElements(array, KZRange{array->length, 0}, elements, count);
}

void KZGenericArrayReserve(KZGenericArray* array, int64_t capacity) {
    if (array->capacity >= capacity) return;
    // External storage may hold more elements than asked for; all of them move.
    const int64_t newCapacity = largerOf(largerOf(capacity, array->length), minimumCapacity);
    char* data = freshStorage(array, newCapacity);
    // Data is NULL only when nothing was ever allocated, and then there is nothing to copy.
    if (array->data != nullptr) std::memcpy(data, array->data, bytesOf(array, array->length));
    freeOldStorage(array->data, array->capacity);
    array->data = data;
    array->capacity = newCapacity;
}

void KZGenericArraySetLength(KZGenericArray* array, int64_t length) {
    // Storage grows only past the current capacity; the added elements keep whatever bytes the
    // storage held.
    if (array->capacity < length) KZGenericArrayReserve(array, length);
    array->length = length;
}

void KZGenericArrayReverse(KZGenericArray* array) {
    const int64_t length = array->length;
    int64_t i = 0;
    swapPairs(array, [&](int64_t& a, int64_t& b) {
        // Index i pairs with length - 1 - i for i below length / 2; for length 5 the pairs are (0,
        // 4) and (1, 3), and element 2 stays.
        if (i >= length / 2) return false;
        a = i;
        b = length - 1 - i;
        i++;
        return true;
    });
}

void KZGenericArrayShuffle(KZGenericArray* array) {
    // Fisher-Yates: every element, the last included, may land anywhere.
    int64_t i = array->length - 1;
    // Index i runs from length - 1 down to 1, each time swapping with an index in 0..i; an empty
    // array starts at -1 and yields no pairs.
    swapPairs(array, [&](int64_t& a, int64_t& b) {
        if (i < 1) return false;
        a = i;
        b = static_cast<int64_t>(std::rand()) % (i + 1);
        i--;
        return true;
    });
}

void KZGenericArraySort(KZGenericArray* array, int (*compare)(const void* a, const void* b)) {
    // Arrays of fewer than two elements are not passed to qsort at all.
    if (array->length < 2) return;
    std::qsort(array->data, static_cast<size_t>(array->length), static_cast<size_t>(array->elementSize),
               compare);
}

void KZGenericArraySortWithContext(KZGenericArray* array, KZSortCompareFunction compare, void* context) {
    KZSort(array->data, static_cast<uint64_t>(array->length), static_cast<uint64_t>(array->elementSize),
           compare, context);
}

void KZGenericArraySortPointers(KZGenericArray* array, KZCompareFunction compare) {
    // The storage is read as an array of void*, so this assumes elementSize is the size of a
    // pointer.
    KZSortPointers(static_cast<void**>(array->data), static_cast<uint64_t>(array->length), compare);
}
