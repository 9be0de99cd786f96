// Data objects: one KZByteArray and a Stream cursor. Storage wrapped without a copy has capacity
// -1; every change goes through the byte array, which moves such bytes into owned storage first.
#include "runtime/KZData.h"

#include "runtime/KZFile.h"

#include "runtime/KZBuffer.h"
#include "runtime/KZByteArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZFile.h"
#include "runtime/KZHash.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// The header's tag holds the element type code read and set through KZDataGetEncoding and
// KZDataSetEncoding. The cursor is the Stream position; a shrink can leave it past the end, so
// readers clamp it before use.
struct KZData {
    KZObject header; // tag: the element type
    KZByteArray bytes;
    int64_t cursor;
};

namespace {

// Class records filled on the first call of KZDataClass and KZMutableDataClass.
KZLazyClass dataClass;
KZLazyClass mutableDataClass;

KZData* asData(const void* object) {
    return static_cast<KZData*>(const_cast<void*>(object));
}

// Written as length <= bytes.length - location so that no sum can overflow. With 10 bytes, {10,0}
// is valid (empty at the end) and {4,7} is not.
bool isValidRange(const KZData* data, KZRange range) {
    return range.location >= 0 && range.length >= 0 && range.location <= data->bytes.length &&
           range.length <= data->bytes.length - range.location;
}

void reportRange(const char* operation, const KZData* data, KZRange range) {
    KZError("%s: Range %ld,%ld is outside 0,%ld", operation, static_cast<long>(range.location),
            static_cast<long>(range.length), static_cast<long>(data->bytes.length));
}

// Reports under the caller's operation name, so the message names the public function that failed.
bool checkRange(const char* operation, const KZData* data, KZRange range) {
    if (isValidRange(data, range)) return true;
    reportRange(operation, data, range);
    return false;
}

// Mutation is for kinds of KZMutableData: NULL does nothing silently, other classes are reported
// under the operation's name.
bool isMutableReceiver(const char* operation, KZData* data) {
    return data != nullptr && KZCheckKindOfClass(operation, data, KZMutableDataClass());
}

// Writable bytes are the object's own: wrapped bytes are copied out before a pointer is handed out.
void ownStorage(KZData* data) {
    // Reserving the current length moves external bytes into owned storage, so a pointer handed
    // out for writing never reaches the wrapped caller memory.
    if (KZByteArrayHasExternalStorage(&data->bytes)) KZByteArrayReserve(&data->bytes, data->bytes.length);
}

// The clamped value is stored back. Example: cursor 12 after the data shrank to 8 becomes 8, and a
// read there gets 0 bytes.
int64_t clampedCursor(KZData* data) {
    data->cursor = std::clamp<int64_t>(data->cursor, 0, data->bytes.length);
    return data->cursor;
}

// size x count, saturated, so that a huge request is simply more than any data holds.
int64_t requestedBytes(size_t size, size_t count) {
    // Example: size 8 and count 2^62 would overflow, so the result is INT64_MAX. Read then takes
    // only what is left, and write refuses the request.
    if (size != 0 && count > static_cast<size_t>(INT64_MAX) / size) return INT64_MAX;
    return static_cast<int64_t>(size * count);
}

KZData* newData(KZClass* cls, const KZData* source) {
    // Init copies only the bytes, so the element type tag is copied separately; a failed init
    // yields NULL.
    KZData* copy = KZDataInitWithBytes(KZAlloc(cls, 0), source->bytes.bytes, source->bytes.length);
    if (copy != nullptr) copy->header.tag = source->header.tag;
    return copy;
}

// Reads the whole file into data's storage, sized once; false when it is not a readable file.
// Reads the rest of an open stream: false for a stream that is no readable file (a folder opens
// as a stream here); a read cut short keeps the bytes it got.
bool readStream(KZData* data, FILE* file) {
    // The buffer is sized once from fstat, then trimmed to what fread returned. A stream already
    // partly read therefore yields only its remainder. A size of 0 reads nothing and still
    // succeeds.
    struct stat status {};
    if (file == nullptr || fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    if (status.st_size > 0) {
        KZByteArraySetLength(&data->bytes, status.st_size);
        const size_t read = std::fread(data->bytes.bytes, 1, static_cast<size_t>(status.st_size), file);
        KZByteArraySetLength(&data->bytes, static_cast<int64_t>(read));
    }
    return true;
}

// Opened in binary mode and closed whether or not the read succeeded.
bool readFile(KZData* data, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    const bool read = readStream(data, file);
    std::fclose(file);
    return read;
}

// The interface slots, in the slot types of their records.
bool equalSlot(const void* a, const void* b) {
    return KZDataEqual(asData(a), b);
}
int32_t compareSlot(const void* a, const void* b) {
    return KZDataCompare(asData(a), b);
}
uint64_t hashSlot(const void* a) {
    return KZDataHash(asData(a));
}
void* copySlot(void* object) {
    return KZDataCopy(asData(object));
}
void* mutableCopySlot(void* object) {
    return KZDataMutableCopy(asData(object));
}
KZString* descriptionSlot(void* object) {
    return KZDataGetDescription(asData(object));
}
// The reported size is the byte length only; the object header is not counted.
size_t sizeInBytesSlot(void* object) {
    return static_cast<size_t>(KZDataGetLength(asData(object)));
}
int64_t lengthSlot(void* object) {
    return KZDataGetLength(asData(object));
}
const void* bytePtrSlot(void* object, int64_t index) {
    return KZDataGetBytePtr(asData(object), index);
}
void setLengthSlot(void* object, int64_t length) {
    KZDataSetLength(asData(object), length);
}
void* mutableBytePtrSlot(void* object, int64_t index) {
    return KZDataGetMutableBytePtr(asData(object), index);
}
// Immutable data refuses changes with the report, and answers in the slot's own type.
void immutableSetLengthSlot(void* object, int64_t) {
    KZImmutableObjectAccessError(object);
}
void* immutableMutableBytePtrSlot(void* object, int64_t) {
    KZImmutableObjectAccessError(object);
    return nullptr;
}
size_t immutableWriteSlot(void* object, const void*, size_t, size_t) {
    KZImmutableObjectAccessError(object);
    return 0;
}
int32_t seekSlot(void* object, int32_t offset, int32_t origin) {
    return KZDataSeek(asData(object), offset, origin);
}
int32_t tellSlot(void* object) {
    return KZDataTell(asData(object));
}
size_t readSlot(void* object, void* buffer, size_t size, size_t count) {
    return KZDataRead(asData(object), buffer, size, count);
}
size_t writeSlot(void* object, const void* bytes, size_t size, size_t count) {
    return KZDataWrite(asData(object), bytes, size, count);
}
// Flush and status never fail for bytes held in memory.
int32_t noErrorSlot(void*) {
    return 0;
}

// Makes an interface for the selector, lets the caller fill its record, installs it.
template <typename Record, typename Fill>
void install(KZClass* cls, KZSelector* selector, Fill fill) {
    // A new interface for the selector is filled by the caller's lambda, installed on the class,
    // and then this function's own reference is released.
    KZInterface* interface = KZNewInterface(selector);
    fill(*reinterpret_cast<Record*>(interface));
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installDataInterfaces(KZClass* cls) {
    install<KZEggInterface>(cls, KZSelector_Egg(), [](KZEggInterface& r) {
        r.initWithEgg = [](void* object, KZEggUnarchiver* unarchiver) -> void* {
            return KZDataInitWithEgg(object, unarchiver);
        };
        r.addToEgg = [](void* object, KZEggArchiver* archiver) { KZDataAddToEgg(asData(object), archiver); };
    });
    install<KZComparisonInterface>(cls, KZSelector_Comparison(), [](KZComparisonInterface& r) {
        r.equal = equalSlot;
        r.compare = compareSlot;
        r.hash = hashSlot;
    });
    install<KZCopyingInterface>(cls, KZSelector_Copying(), [](KZCopyingInterface& r) {
        // Immutable data copies by retaining itself; copyWithOptions turns option bit 1 into a
        // mutable copy.
        r.copy = KZRetain;
        r.mutableCopy = mutableCopySlot;
        r.copyWithOptions = KZDefaultCopyWithOptions;
    });
    install<KZDescriptionInterface>(cls, KZSelector_Description(), [](KZDescriptionInterface& r) {
        r.getDescription = descriptionSlot;
        r.getSizeInBytes = sizeInBytesSlot;
    });
    // The Buffer interface of immutable data reads bytes, but its setLength and getMutableBytePtr
    // slots only report.
    install<KZBufferInterface>(cls, KZSelector_Buffer(), [](KZBufferInterface& r) {
        r.getLength = lengthSlot;
        r.getBytePtr = bytePtrSlot;
        r.setLength = immutableSetLengthSlot;
        r.getMutableBytePtr = immutableMutableBytePtrSlot;
    });
    // Reads move the cursor; write is refused, and the Stream's length is the byte length.
    install<KZStreamInterface>(cls, KZSelector_Stream(), [](KZStreamInterface& r) {
        r.seek = seekSlot;
        r.tell = tellSlot;
        r.read = readSlot;
        r.write = immutableWriteSlot;
        r.flush = noErrorSlot;
        r.getStatus = noErrorSlot;
        r.getLength = lengthSlot;
    });
}

// The mutable class installs copy, buffer and write slots that change the bytes instead of
// reporting. copySlot makes a new object of the receiver's own class.
void installMutableDataInterfaces(KZClass* cls) {
    install<KZCopyingInterface>(cls, KZSelector_Copying(), [](KZCopyingInterface& r) {
        r.copy = copySlot;
        r.mutableCopy = mutableCopySlot;
    });
    install<KZBufferInterface>(cls, KZSelector_Buffer(), [](KZBufferInterface& r) {
        r.getLength = lengthSlot;
        r.getBytePtr = bytePtrSlot;
        r.setLength = setLengthSlot;
        r.getMutableBytePtr = mutableBytePtrSlot;
    });
    install<KZStreamInterface>(cls, KZSelector_Stream(), [](KZStreamInterface& r) { r.write = writeSlot; });
}

} // namespace

KZClass* KZDataClass() {
    // An immutable class under KZObjectClass with its own size, init, finalize and interface
    // installer.
    static const KZClassDefinition definition{
        "KZData",   KZObjectClass,  sizeof(KZData),       KZClassImmutable,
        KZDataInit, KZDataFinalize, installDataInterfaces};
    return KZGetLazyClass(&dataClass, definition);
}

KZClass* KZMutableDataClass() {
    // Declared with size 0 and no init or finalize of its own; its installer supplies the changing
    // slots.
    static const KZClassDefinition definition{
        "KZMutableData", KZDataClass, 0, 0, nullptr, nullptr, installMutableDataInterfaces};
    return KZGetLazyClass(&mutableDataClass, definition);
}

// Starts from an empty byte array with the cursor at 0.
void* KZDataInit(void* object) {
    KZData* data = static_cast<KZData*>(KZSuperInit(object, KZObjectClass()));
    if (data == nullptr) return nullptr;
    KZByteArrayInit(&data->bytes);
    data->cursor = 0;
    return data;
}

// Only the byte array needs finalizing; cursor and tag hold no resources.
void KZDataFinalize(void* object) {
    KZByteArrayFinalize(&static_cast<KZData*>(object)->bytes);
}

// The bytes are copied into owned storage. NULL bytes give empty data, and a negative length fails
// KZ_CHECK and also leaves the data empty.
KZData* KZDataInitWithBytes(void* object, const void* bytes, int64_t length) {
    KZData* data = static_cast<KZData*>(KZInit(object));
    if (data == nullptr) return nullptr;
    if (bytes != nullptr && KZ_CHECK(length >= 0)) KZByteArrayAppendBytes(&data->bytes, bytes, length);
    return data;
}

// The caller's bytes are wrapped without a copy; a NULL pointer or a length of 0 leaves the data
// empty.
KZData* KZDataInitWithBytesNoCopy(void* object, const void* bytes, int64_t length) {
    KZData* data = static_cast<KZData*>(KZInit(object));
    if (data == nullptr) return nullptr;
    if (bytes != nullptr && length > 0) KZByteArrayInitWithExternalStorage(&data->bytes, bytes, length);
    return data;
}

// The data gets length bytes through an append of NULL bytes; a negative length fails KZ_CHECK and
// leaves it empty.
KZData* KZDataInitWithLength(void* object, int64_t length) {
    KZData* data = static_cast<KZData*>(KZInit(object));
    if (data == nullptr) return nullptr;
    if (KZ_CHECK(length >= 0)) KZByteArrayAppendBytes(&data->bytes, nullptr, length);
    return data;
}

// Only space is reserved: the length stays 0.
KZData* KZDataInitWithCapacity(void* object, int64_t capacity) {
    KZData* data = static_cast<KZData*>(KZInit(object));
    if (data == nullptr) return nullptr;
    if (capacity > 0) KZByteArrayReserve(&data->bytes, capacity);
    return data;
}

// A KZFile is read from its open stream, and a KZString is taken as a path. Any other kind is
// reported and gives empty data. An unreadable source releases the new object and answers NULL.
KZData* KZDataInitWithContentsOfFile(void* object, void* path) {
    KZData* data = static_cast<KZData*>(KZInit(object));
    if (data == nullptr) return nullptr;
    if (path == nullptr) return data;
    bool read = false;
    if (KZIsKindOfClass(path, KZFileClass())) {
        read = readStream(data, KZFileGetStream(static_cast<KZFile*>(path)));
    } else if (KZIsKindOfClass(path, KZStringClass())) {
        read = readFile(data, KZStringGetCStringPtr(static_cast<KZString*>(path)));
    } else {
        KZError("KZDataInitWithContentsOfFile: '%@' is not a file.", path);
        return data;
    }
    if (!read) {
        KZRelease(data);
        return nullptr;
    }
    return data;
}

// The copy keeps the receiver's class, so copying mutable data yields mutable data.
KZData* KZDataCopy(KZData* data) {
    return data != nullptr ? newData(KZGetClass(data), data) : nullptr;
}

KZData* KZDataMutableCopy(KZData* data) {
    return data != nullptr ? newData(KZMutableDataClass(), data) : nullptr;
}

// Only an object of exactly KZMutableDataClass is switched, and subclasses are left as they are.
// The header owns a reference to its class, so the new class is retained before the old one is
// released.
KZData* KZDataMakeImmutable(KZData* data) {
    if (data == nullptr || data->header.cls != KZMutableDataClass()) return data;
    KZClass* old = data->header.cls;
    data->header.cls = static_cast<KZClass*>(KZRetain(KZDataClass()));
    KZRelease(old);
    return data;
}

int64_t KZDataGetLength(KZData* data) {
    return data != nullptr ? data->bytes.length : 0;
}

// Valid indexes run 0 .. length - 1, so empty data always reports and answers NULL.
const void* KZDataGetBytePtr(KZData* data, int64_t index) {
    if (data == nullptr) return nullptr;
    if (index < 0 || index >= data->bytes.length) {
        KZIndexOutsideError(__func__, index, data->bytes.length);
        return nullptr;
    }
    return data->bytes.bytes + index;
}

// One past the last byte, so the end pointer of empty data can equal its start.
const void* KZDataGetByteEnd(KZData* data) {
    return data != nullptr ? data->bytes.bytes + data->bytes.length : nullptr;
}

// A valid empty range at the end answers NULL without a report, because no byte lies there.
const void* KZDataGetByteRange(KZData* data, KZRange range) {
    if (data == nullptr || !checkRange(__func__, data, range) || range.location == data->bytes.length)
        return nullptr;
    return data->bytes.bytes + range.location;
}

int64_t KZDataGetBytes(KZData* data, KZRange range, void* buffer) {
    if (data == nullptr) return 0;
    if (buffer == nullptr) {
        KZError("KZDataGetBytes: Trying to copy to a NULL buffer.");
        return 0;
    }
    // A bad range is reported under the name KZDataGetByteRange. An empty range copies nothing and
    // answers 0.
    if (!checkRange("KZDataGetByteRange", data, range) || range.length == 0) return 0;
    std::memcpy(buffer, data->bytes.bytes + range.location, static_cast<size_t>(range.length));
    return range.length;
}

// Checked in order: the receiver must be mutable, the index in range, and the bytes owned before
// the pointer is handed out.
void* KZDataGetMutableBytePtr(KZData* data, int64_t index) {
    if (!isMutableReceiver(__func__, data)) return nullptr;
    if (index < 0 || index >= data->bytes.length) {
        KZIndexOutsideError(__func__, index, data->bytes.length);
        return nullptr;
    }
    ownStorage(data);
    return data->bytes.bytes + index;
}

void* KZDataGetMutableByteRange(KZData* data, KZRange range) {
    if (!isMutableReceiver(__func__, data) || !checkRange(__func__, data, range) ||
        range.location == data->bytes.length)
        return nullptr;
    ownStorage(data);
    return data->bytes.bytes + range.location;
}

uint32_t KZDataGetEncoding(KZData* data) {
    return data != nullptr ? data->header.tag : 0;
}

void KZDataSetEncoding(KZData* data, uint32_t typeCode) {
    if (data != nullptr) data->header.tag = typeCode;
}

// Example: three bytes in a KZMutableData read "KZMutableData (3 bytes)".
KZString* KZDataGetDescription(KZData* data) {
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    KZStringAppendFormat(text, "%@ (%lld bytes)", KZGetClassName(data),
                         static_cast<long long>(KZDataGetLength(data)));
    return static_cast<KZString*>(KZAutorelease(text));
}

// Equality is a compare of 0, so it holds only between byte-identical data objects.
bool KZDataEqual(KZData* data, const void* other) {
    return KZDataCompare(data, other) == 0;
}

// When data is NULL or other is not data, the two are ordered by address. Otherwise the common
// prefix is compared with memcmp, whose result is passed on unchanged, and the shorter then sorts
// first. Example: "ab" against "abc" has an equal prefix of 2 and gives -1.
int32_t KZDataCompare(KZData* data, const void* other) {
    if (data == nullptr || !KZIsKindOfClass(const_cast<void*>(other), KZDataClass()))
        return KZPointerCompare(data, other);
    const KZData* that = asData(other);
    const int64_t common = std::min(data->bytes.length, that->bytes.length);
    const int order = std::memcmp(data->bytes.bytes, that->bytes.bytes, static_cast<size_t>(common));
    if (order != 0) return order;
    if (data->bytes.length == that->bytes.length) return 0;
    return data->bytes.length < that->bytes.length ? -1 : 1;
}

uint64_t KZDataHash(KZData* data) {
    // Empty data hashes to 0 without calling KZStrHash64.
    if (data == nullptr || data->bytes.length == 0) return 0;
    return KZStrHash64(data->bytes.bytes, static_cast<size_t>(data->bytes.length));
}

void KZDataAppendBytes(KZData* data, const void* bytes, int64_t length) {
    if (!isMutableReceiver(__func__, data) || !KZ_CHECK(length >= 0)) return;
    KZByteArrayAppendBytes(&data->bytes, bytes, length);
}

// A NULL other appends nothing silently; any other non-data argument is reported.
void KZDataAppendData(KZData* data, KZData* other) {
    if (!isMutableReceiver(__func__, data) || other == nullptr) return;
    if (!KZCheckKindOfClass(__func__, other, KZDataClass())) return;
    KZByteArrayAppendBytes(&data->bytes, other->bytes.bytes, other->bytes.length);
}

void KZDataIncreaseLength(KZData* data, int64_t count) {
    if (!isMutableReceiver(__func__, data) || !KZ_CHECK(count >= 0)) return;
    KZByteArrayAppendBytes(&data->bytes, nullptr, count);
}

// Growing appends, and shrinking replaces the tail with nothing. Example: 10 bytes set to 4
// replaces the range {4,6}.
void KZDataSetLength(KZData* data, int64_t length) {
    if (!isMutableReceiver(__func__, data) || !KZ_CHECK(length >= 0)) return;
    const int64_t current = data->bytes.length;
    if (length > current) {
        KZByteArrayAppendBytes(&data->bytes, nullptr, length - current);
    } else if (length < current) {
        KZByteArrayReplaceBytes(&data->bytes, KZRange{length, current - length}, nullptr, 0);
    }
}

void KZDataDeleteBytes(KZData* data, KZRange range) {
    if (!isMutableReceiver(__func__, data) || !checkRange(__func__, data, range)) return;
    KZByteArrayReplaceBytes(&data->bytes, range, nullptr, 0);
}

void KZDataReplaceBytes(KZData* data, KZRange range, const void* bytes, int64_t count) {
    if (!isMutableReceiver(__func__, data) || !checkRange(__func__, data, range) || !KZ_CHECK(count >= 0))
        return;
    KZByteArrayReplaceBytes(&data->bytes, range, bytes, count);
}

// Whole elements are counted, but every available byte is copied and consumed. Example: size 4,
// count 3, length 10 and cursor 4 request 12 bytes, copy 6, move the cursor to 10, and return 1.
size_t KZDataRead(KZData* data, void* buffer, size_t size, size_t count) {
    if (data == nullptr || size == 0) return 0;
    const int64_t cursor = clampedCursor(data);
    const int64_t n = std::min(requestedBytes(size, count), data->bytes.length - cursor);
    if (n > 0) std::memcpy(buffer, data->bytes.bytes + cursor, static_cast<size_t>(n));
    data->cursor = cursor + n;
    return static_cast<size_t>(n) / size;
}

// Overwrites from the cursor and extends past the end. Example: cursor 8, length 10 and 5 bytes
// replace the range {8,2}, which gives length 13 and cursor 13. A saturated request is refused
// with 0.
size_t KZDataWrite(KZData* data, const void* bytes, size_t size, size_t count) {
    if (!isMutableReceiver(__func__, data)) return 0;
    const int64_t cursor = clampedCursor(data);
    const int64_t n = requestedBytes(size, count);
    if (!KZ_CHECK(n < INT64_MAX)) return 0;
    KZByteArrayReplaceBytes(&data->bytes, KZRange{cursor, std::min(n, data->bytes.length - cursor)}, bytes,
                            n);
    data->cursor = std::min(cursor + n, data->bytes.length);
    return count;
}

// Origin 0, 1 and 2 count from the start, the cursor and the end; any other origin answers -1 and
// leaves the cursor as it is. Example: with 10 bytes, (-3, 2) gives 7 and (5, 2) gives 10.
int32_t KZDataSeek(KZData* data, int32_t offset, int32_t origin) {
    if (data == nullptr) return -1;
    int64_t base = 0;
    if (origin == 1) {
        base = data->cursor;
    } else if (origin == 2) {
        base = data->bytes.length;
    } else if (origin != 0) {
        return -1;
    }
    data->cursor = std::clamp<int64_t>(base + offset, 0, data->bytes.length);
    return 0;
}

int32_t KZDataTell(KZData* data) {
    if (data == nullptr) return -1;
    // The clamped cursor is reported but not stored.
    return static_cast<int32_t>(std::clamp<int64_t>(data->cursor, 0, data->bytes.length));
}

KZData* KZDataInitWithEgg(void* object, KZEggUnarchiver* unarchiver) {
    KZData* data = static_cast<KZData*>(KZInit(object));
    if (data == nullptr) return nullptr;
    const KZEncoding encoding = KZEggGetEncoding(unarchiver, "data");
    // A NULL buffer asks whether the values are present before the bytes are sized for them.
    if (KZEncodingIsNumber(encoding) && KZEggGetNumberData(unarchiver, "data", nullptr) > 0) {
        // Number values are sized by the encoding, read into the bytes, and the tag is taken from
        // bits 24 to 30 of the encoding; otherwise the bytes are read as binary data.
        KZByteArraySetLength(&data->bytes, static_cast<int64_t>(KZEncodingGetSize(encoding)));
        KZEggGetNumberData(unarchiver, "data", data->bytes.bytes);
        data->header.tag = (encoding >> 24) & 0x7F;
        return data;
    }
    size_t length = 0;
    const void* bytes = KZEggGetBinaryDataPtr(unarchiver, "data", &length);
    if (bytes != nullptr) KZByteArrayAppendBytes(&data->bytes, bytes, static_cast<int64_t>(length));
    return data;
}

void KZDataAddToEgg(KZData* data, KZEggArchiver* archiver) {
    if (data == nullptr) return;
    const int64_t length = data->bytes.length;
    // Empty data adds nothing, so the unarchiver finds no "data" entry and leaves the bytes empty.
    if (length <= 0) return;
    const uint32_t typeCode = data->header.tag;
    const uint32_t elementSize = KZEncodingTypeGetSize(typeCode);
    // Typed bytes that are not a whole number of elements go as binary, so that none is lost.
    if (KZEncodingIsNumber(KZEncode(typeCode, 1)) && elementSize > 0 && length % elementSize == 0) {
        const uint64_t count = static_cast<uint64_t>(length) / elementSize;
        // The count must fit in 24 bits, so larger typed data goes as binary. Example: element
        // size 4 and 12 bytes give a count of 3.
        if (count <= 0xFFFFFF) {
            KZEggAddNumberData(archiver, "data", KZEncode(typeCode, static_cast<uint32_t>(count)),
                               data->bytes.bytes);
            return;
        }
    }
    KZEggAddBinaryData(archiver, "data", data->bytes.bytes, static_cast<size_t>(length));
}
