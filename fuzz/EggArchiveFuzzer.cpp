// Fuzzes the egg archive reader: arbitrary bytes are opened both as data (over an exact-size copy,
// so that any read past the end is caught) and as a stream, then every object of the table is
// made and described, and every kind of attribute is asked for under the keys the classes use.
#include "runtime/KZArray.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZConversion.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZEncoding.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZObject.h"
#include "runtime/KZPair.h"
#include "runtime/KZRuntime.h"
#include "runtime/KZThreadContext.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition) {
    // Aborting turns a failed expectation into a crash that the fuzzer records.
    if (!condition) std::abort();
}

// Takes every error and warning message and prints nothing, so malformed archives do not flood the
// output.
int quiet(const char*, va_list) {
    return 0;
}

// The empty key is included, and keys that no class uses take the not-found paths.
const char* const keys[] = {"str", "data", "value", "first", "second", "semantic", "objects", "pairs",
                            "a",   "b",    "",      "x",     "op",     "object",   "member"};

// Counts each element the collection walk hands over, and returns 0 each time.
int32_t countObject(void*, void* context) {
    ++*static_cast<int*>(context);
    return 0;
}

int32_t countPair(void* key, void*, void* context) {
    // Every pair of a keyed collection must come with a non-null key.
    check(key != nullptr);
    ++*static_cast<int*>(context);
    return 0;
}

void askEverything(KZEggUnarchiver* unarchiver, const uint8_t* bytes, size_t size) {
    for (const char* key : keys) {
        const KZEncoding encoding = KZEggGetEncoding(unarchiver, key);
        KZEggGetObject(unarchiver, key);
        int count = 0;
        KZEggGetCollection(unarchiver, key, countObject, &count);
        KZEggGetKeyedCollection(unarchiver, key, countPair, &count);
        // With a null buffer only the element count is returned; a second call into a buffer sized
        // by KZEncodingGetSize must report the same count.
        const uint32_t elements = KZEggGetNumberData(unarchiver, key, nullptr);
        if (elements > 0) {
            std::vector<uint8_t> buffer(KZEncodingGetSize(encoding));
            check(KZEggGetNumberData(unarchiver, key, buffer.data()) == elements);
        }
        size_t length = 0;
        const char* text = KZEggGetTextDataPtr(unarchiver, key, &length);
        if (text != nullptr) {
            // The copy buffer has one spare byte, and its text must match what the pointer call
            // exposed.
            std::vector<char> buffer(length + 1);
            check(KZEggGetTextData(unarchiver, key, buffer.data()) == length);
            check(std::memcmp(buffer.data(), text, length) == 0);
        }
        const void* binary = KZEggGetBinaryDataPtr(unarchiver, key, &length);
        if (binary != nullptr) {
            std::vector<uint8_t> buffer(length + 1);
            // A buffer of exactly the stored length succeeds, and one byte more must return 0, so
            // the copy only accepts the exact size.
            check(KZEggGetBinaryData(unarchiver, key, buffer.data(), length) == length);
            check(KZEggGetBinaryData(unarchiver, key, buffer.data(), length + 1) == 0);
        }
    }
    // The object count is read from fixed header bytes without validation and byte-swapped unless
    // byte 22 is 2; inputs under 48 bytes skip this.
    if (size < 48) return;
    uint32_t objects = 0;
    std::memcpy(&objects, bytes + 28, 4);
    if (bytes[22] != 2) objects = __builtin_bswap32(objects);
    // At most 256 indices are tried, however large the count reads.
    for (uint32_t index = 0; index < objects && index < 256; ++index) {
        void* object = KZEggUnarchiverGetObject(unarchiver, index);
        // Archives may hold cycles, and collections describe their elements without a guard
        // against them, so only the leaf values are described.
        if (object != nullptr && !KZIsKindOfClass(object, KZArrayClass()) &&
            !KZIsKindOfClass(object, KZHashTableClass()) && !KZIsKindOfClass(object, KZPairClass()))
            KZGetDescription(object);
    }
    // The root object is asked for last, after every table entry has been made.
    KZEggGetRootObject(unarchiver);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser starts the runtime and installs the quiet callbacks exactly once per
    // process.
    static const bool started = [] {
        KZRuntimeInit(1);
        KZSetErrorCallback(quiet);
        KZSetWarningCallback(quiet);
        return true;
    }();
    check(started);
    KZPushAutoreleasePool();
    // An exact-size copy, one byte when empty, so a read past the input leaves the allocation.
    uint8_t* exact = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
    if (size > 0) std::memcpy(exact, data, size);
    KZData* bytes = KZDataInitWithBytesNoCopy(KZAlloc(KZDataClass(), 0), exact, static_cast<int64_t>(size));

    KZEggUnarchiver* fromData = KZEggUnarchiverInitWithData(KZAlloc(KZEggUnarchiverClass(), 0), bytes);
    if (fromData != nullptr) askEverything(fromData, exact, size);
    KZRelease(fromData);

    // The stream reader is given the same data, so both readers see identical bytes.
    KZEggUnarchiver* fromStream = KZEggUnarchiverInitWithStream(KZAlloc(KZEggUnarchiverClass(), 0), bytes);
    if (fromStream != nullptr) askEverything(fromStream, exact, size);
    KZRelease(fromStream);

    // The data object is released before the block it was made over is freed.
    KZRelease(bytes);
    std::free(exact);
    KZPopAutoreleasePool();
    return 0;
}
