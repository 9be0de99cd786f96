// The graphics data reader: its Buffer interface gives the data's bytes, its Stream interface reads
// them from a cursor kept inside 0..length. The writing slots answer the runtime's immutable-object
// error.
#include "engine/graphics/PuxGraphicsData.h"

#include "engine/foundation/PuxData.h"
#include "runtime/KZBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"
#include "runtime/KZStream.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <cstring>

namespace {

// The lazily built class record, filled on the first call of PuxGraphicsDataClass and reused by
// every later call.
KZLazyClass graphicsDataClass;

PuxGraphicsData* asGraphicsData(void* object) {
    return static_cast<PuxGraphicsData*>(object);
}

// A reader made without data reports length 0, so every slot treats it as empty instead of reading
// through null.
int64_t dataLength(PuxGraphicsData* reader) {
    return reader->data != nullptr ? reader->data->length : 0;
}

int64_t lengthSlot(void* object) {
    return static_cast<int32_t>(dataLength(asGraphicsData(object)));
}

// The index may equal the length, giving the pointer one past the last byte; a negative index, one
// beyond the length, or a reader without data gives null.
const void* bytePtrSlot(void* object, int64_t index) {
    PuxGraphicsData* reader = asGraphicsData(object);
    if (reader->data == nullptr || index < 0 || index > dataLength(reader)) return nullptr;
    return reader->data->bytes + index;
}

void setLengthSlot(void* object, int64_t) {
    KZImmutableObjectAccessError(object);
}

void* mutableBytePtrSlot(void* object, int64_t) {
    KZImmutableObjectAccessError(object);
    return nullptr;
}

// Origin 0 counts from the start, 1 from the cursor and 2 from the end; any other origin answers
// -1 and leaves the cursor where it was.
int32_t seekSlot(void* object, int32_t offset, int32_t origin) {
    PuxGraphicsData* reader = asGraphicsData(object);
    const int64_t length = dataLength(reader);
    int64_t position;
    switch (origin) {
    case 0:
        position = offset;
        break;
    case 1:
        position = reader->position + offset;
        break;
    case 2:
        position = length + offset;
        break;
    default:
        return -1;
    }
    // Out-of-range targets are pinned rather than refused: with 100 bytes, seek(-10, 2) gives 90,
    // and seek(50, 1) from there gives 100 and still answers 0.
    reader->position = std::clamp<int64_t>(position, 0, length);
    return 0;
}

int32_t tellSlot(void* object) {
    return static_cast<int32_t>(asGraphicsData(object)->position);
}

// Whole items read. An item size of 0 reads nothing (the count of items would divide by it).
size_t readSlot(void* object, void* buffer, size_t size, size_t count) {
    PuxGraphicsData* reader = asGraphicsData(object);
    if (size == 0 || buffer == nullptr) return 0;
    const uint64_t available = static_cast<uint64_t>(dataLength(reader) - reader->position);
    // Comparing count with available / size keeps size * count from overflowing; with 10 bytes
    // left, size 4 and count 2 copy 8 bytes and return 2 items.
    const uint64_t wanted = count > available / size ? available : size * count;
    const uint64_t moved = std::min(wanted, available);
    if (moved > 0) std::memcpy(buffer, reader->data->bytes + reader->position, moved);
    reader->position += static_cast<int64_t>(moved);
    return moved / size;
}

size_t writeSlot(void* object, const void*, size_t, size_t) {
    KZImmutableObjectAccessError(object);
    return 0;
}

// Fills each interface's slot table and installs it on the class; the local reference from
// KZNewInterface is released once it is installed.
void installGraphicsDataInterfaces(KZClass* cls) {
    KZInterface* buffer = KZNewInterface(KZSelector_Buffer());
    auto* bufferSlots = reinterpret_cast<KZBufferInterface*>(buffer);
    bufferSlots->getLength = lengthSlot;
    bufferSlots->getBytePtr = bytePtrSlot;
    bufferSlots->setLength = setLengthSlot;
    bufferSlots->getMutableBytePtr = mutableBytePtrSlot;
    KZInstallInterface(cls, buffer);
    KZRelease(buffer);

    KZInterface* stream = KZNewInterface(KZSelector_Stream());
    auto* streamSlots = reinterpret_cast<KZStreamInterface*>(stream);
    streamSlots->seek = seekSlot;
    streamSlots->tell = tellSlot;
    streamSlots->read = readSlot;
    streamSlots->write = writeSlot;
    // Slots past the four the decoders use answer as a healthy read-only stream does.
    streamSlots->flush = [](void*) { return 0; };
    streamSlots->getStatus = [](void*) { return 0; };
    streamSlots->getLength = lengthSlot;
    KZInstallInterface(cls, stream);
    KZRelease(stream);
}

// Drops the data retained by init when the runtime finalizes the reader.
void finalizeGraphicsData(void* object) {
    PuxGraphicsData* reader = asGraphicsData(object);
    reader->data = PuxRelease(reader->data);
}

} // namespace

KZClass* PuxGraphicsDataClass() {
    static const KZClassDefinition definition{
        "PuxGraphicsData", KZObjectClass,        sizeof(PuxGraphicsData),      KZClassImmutable,
        nullptr,           finalizeGraphicsData, installGraphicsDataInterfaces};
    return KZGetLazyClass(&graphicsDataClass, definition);
}

// The cursor starts at 0, so the first read begins at the first byte; null data gives a reader
// whose slots all see length 0.
PuxGraphicsData* PuxGraphicsData::init(void* object, PuxData* data) {
    auto* reader = static_cast<PuxGraphicsData*>(KZSuperInit(object, KZObjectClass()));
    if (reader == nullptr) return nullptr;
    reader->data = PuxRetain(data);
    reader->position = 0;
    return reader;
}

// Allocates through the lazy class, so the class record exists before the first reader; the result
// is autoreleased, so a caller that keeps it must retain it.
PuxGraphicsData* PuxGraphicsData::withData(PuxData* data) {
    return static_cast<PuxGraphicsData*>(KZAutorelease(init(KZAlloc(PuxGraphicsDataClass(), 0), data)));
}
