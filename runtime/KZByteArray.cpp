// Byte arrays. Storage is taken fresh when it grows (never reallocated in place), so external
// and shared storage are copied out the same way as owned storage.
#include "runtime/KZByteArray.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZDiagnostics.h"

#include <algorithm>
#include <cstring>

namespace {

// Growth never makes a capacity smaller than this, so the first append of a few bytes already
// takes 64 bytes of room.
constexpr int64_t smallestCapacity = 64;
// Each allocation is capacity plus these bytes, so terminate can write four NULs at bytes + length
// whenever length is at most capacity.
constexpr int64_t terminatorBytes = 4;

uint8_t* newStorage(int64_t capacity) {
    uint8_t* storage = static_cast<uint8_t*>(kz_malloc(static_cast<size_t>(capacity + terminatorBytes)));
    KZ_REQUIRE(storage != NULL);
    return storage;
}

// Only a positive capacity marks storage this array allocated: 0 is the shared empty storage and
// -1 external memory, and neither is freed.
bool ownsStorage(const KZByteArray* array) {
    return array->capacity > 0;
}

void terminate(KZByteArray* array) {
    std::memset(array->bytes + array->length, 0, terminatorBytes);
}

} // namespace

// Sixteen zero bytes, more than the four NULs that owned storage keeps after its end, so an empty
// array also reads as an empty C string.
alignas(16) const uint8_t KZByteArrayEmptyStorage[16] = {};

void KZByteArrayInit(KZByteArray* array) {
    array->bytes = const_cast<uint8_t*>(KZByteArrayEmptyStorage);
    array->length = 0;
    array->capacity = 0;
}

void KZByteArrayInitWithExternalStorage(KZByteArray* array, const void* bytes, int64_t length) {
    array->bytes = static_cast<uint8_t*>(const_cast<void*>(bytes));
    array->length = length;
    // The negative capacity makes every later growth or length change copy the bytes into owned
    // storage first.
    array->capacity = -1;
}

void KZByteArrayFinalize(KZByteArray* array) {
    if (ownsStorage(array) && array->bytes != KZByteArrayEmptyStorage) kz_free(array->bytes);
    KZByteArrayInit(array);
}

bool KZByteArrayHasExternalStorage(const KZByteArray* array) {
    return array->capacity < 0;
}

void KZByteArrayReserve(KZByteArray* array, int64_t capacity) {
    // An external array has capacity -1, so even a request for 0 passes this test and copies the
    // bytes out.
    if (array->capacity >= capacity) return;
    const int64_t newCapacity = std::max(capacity, smallestCapacity);
    uint8_t* storage = newStorage(newCapacity);
    if (array->length > 0) std::memcpy(storage, array->bytes, static_cast<size_t>(array->length));
    if (ownsStorage(array)) kz_free(array->bytes);
    array->bytes = storage;
    array->capacity = newCapacity;
    terminate(array);
}

void KZByteArraySetLength(KZByteArray* array, int64_t length) {
    // External storage is copied out first: the NULs after the end must not land in the caller's
    // memory.
    if (length > array->capacity || KZByteArrayHasExternalStorage(array)) KZByteArrayReserve(array, length);
    // Reached with the shared storage only when the array is empty and the new length is at most
    // 0; the shared zeros must not be written.
    if (array->bytes == KZByteArrayEmptyStorage) return;
    array->length = length;
    terminate(array);
}

void KZByteArrayReplaceBytes(KZByteArray* array, KZRange range, const void* bytes, int64_t count) {
    if (range.length == 0 && count == 0) return;
    // A source inside the array's own bytes would be moved by the tail or freed by the growth
    // below, so it is copied aside first.
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint8_t* sourceCopy = nullptr;
    const uintptr_t sourceStart = reinterpret_cast<uintptr_t>(source);
    const uintptr_t ownStart = reinterpret_cast<uintptr_t>(array->bytes);
    // Interval overlap test: the source's [start, start + count) meets the array's [bytes, bytes +
    // length).
    if (source != nullptr && count > 0 && sourceStart < ownStart + static_cast<uintptr_t>(array->length) &&
        sourceStart + static_cast<uintptr_t>(count) > ownStart) {
        sourceCopy = newStorage(count);
        std::memcpy(sourceCopy, source, static_cast<size_t>(count));
        source = sourceCopy;
    }
    const int64_t newLength = array->length - range.length + count;
    const int64_t tail = array->length - (range.location + range.length);
    // Room in place: the tail moves with memmove, as its old and new places may overlap; external
    // storage, with capacity -1, always takes the growth branch instead.
    if (newLength < array->capacity) {
        std::memmove(array->bytes + range.location + count, array->bytes + range.location + range.length,
                     static_cast<size_t>(tail));
    } else {
        // Example: capacity 100 and new length 110 give max(110, 125, 64) = 125, so repeated
        // appends grow by a quarter each time.
        const int64_t newCapacity =
            std::max({newLength, array->capacity + (array->capacity >> 2), smallestCapacity});
        uint8_t* storage = newStorage(newCapacity);
        if (array->bytes != KZByteArrayEmptyStorage) {
            std::memcpy(storage, array->bytes, static_cast<size_t>(range.location));
            std::memcpy(storage + range.location + count, array->bytes + range.location + range.length,
                        static_cast<size_t>(tail));
        }
        if (ownsStorage(array)) kz_free(array->bytes);
        array->bytes = storage;
        array->capacity = newCapacity;
    }
    array->length = newLength;
    if (source != nullptr) {
        std::memcpy(array->bytes + range.location, source, static_cast<size_t>(count));
    } else {
        std::memset(array->bytes + range.location, 0, static_cast<size_t>(count));
    }
    kz_free(sourceCopy);
    terminate(array);
}

void KZByteArrayAppendBytes(KZByteArray* array, const void* bytes, int64_t count) {
    KZByteArrayReplaceBytes(array, KZRange{array->length, 0}, bytes, count);
}

int64_t KZByteArrayAlign(KZByteArray* array, int64_t n) {
    // Example: length 10 and n 8 give remainder 2, so six zeros are appended and 6 is answered; a
    // length already a multiple of n appends nothing.
    const int64_t remainder = array->length % n;
    if (remainder <= 0) return 0;
    KZByteArrayAppendBytes(array, nullptr, n - remainder);
    return n - remainder;
}
