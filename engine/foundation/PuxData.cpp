// PuxData: construction, ownership, growth and the little-endian accessors. The codecs live
// in PuxBase85.cpp, PuxCompression.cpp, PuxGzip.cpp and PuxCipher.cpp.
#include "engine/foundation/PuxData.h"

#include "engine/foundation/PuxString.h"

#include <cstdlib>
#include <cstring>

PuxData::PuxData() : bytes(nullptr), length(0), capacity(0), increment(0), cursor(0), borrowed(false) {
    type = PuxTypeData;
}

// A null buffer gives an empty data whatever n is. increment starts at 0, so the appending writers
// cannot grow the buffer until a caller sets one.
PuxData::PuxData(uint8_t* buffer, uint32_t n, bool borrow)
    : bytes(buffer), length(buffer != nullptr ? n : 0), capacity(buffer != nullptr ? n : 0), increment(0),
      cursor(0), borrowed(borrow) {
    type = PuxTypeData;
}

// Borrowed bytes belong to another owner and are never freed here.
PuxData::~PuxData() {
    if (!borrowed) std::free(bytes);
}

// Adds exactly one increment per call. It fails, leaving the buffer as it was, for borrowed data,
// a zero increment, a size past PuxDataMaxLength or a failed realloc.
bool PuxData::growByIncrement() {
    if (borrowed || increment == 0) return false;
    uint64_t grown = static_cast<uint64_t>(capacity) + increment;
    if (grown > PuxDataMaxLength) return false;
    auto* moved = static_cast<uint8_t*>(std::realloc(bytes, grown));
    if (moved == nullptr) return false;
    // Growth is zero-filled so that a writer that skips ahead never exposes stale memory.
    std::memset(moved + capacity, 0, grown - capacity);
    bytes = moved;
    capacity = static_cast<uint32_t>(grown);
    return true;
}

int32_t PuxData::appendByte(uint8_t byte) {
    if (borrowed || bytes == nullptr) return -1;
    // The test keeps one byte free after the data. With capacity 8, length goes from 6 to 7, and
    // the next append must grow the buffer first. The growth result is ignored and the capacity is
    // tested again.
    if (static_cast<uint64_t>(length) + 1 >= capacity) {
        growByIncrement();
        if (static_cast<uint64_t>(length) + 1 >= capacity) return -1;
    }
    bytes[length++] = byte;
    return static_cast<int32_t>(length);
}

int32_t PuxData::writeUInt32At(uint32_t position, uint32_t value) {
    uint64_t end = static_cast<uint64_t>(position) + 4;
    // The same spare byte applies: position 4 in capacity 8 gives end 8, which grows the buffer
    // first. After growth, the length is raised to cover the written word.
    if (end >= capacity) {
        if (borrowed) return -1;
        growByIncrement();
        if (end >= capacity) return -1;
        if (length < end) length = static_cast<uint32_t>(end);
    }
    // One store of the little-endian bytes: writing them one at a time through the member
    // would reload it after each byte, as a byte store may alias it.
    const uint8_t little[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(bytes + position, little, sizeof(little));
    return static_cast<int32_t>(end);
}

uint32_t PuxData::readUInt32At(uint32_t position) const {
    if (bytes == nullptr || static_cast<uint64_t>(position) + 4 > length) return 0;
    const uint8_t* at = bytes + position;
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

int32_t PuxData::appendUInt32(uint32_t value) {
    // Writes at the current end and takes the returned end as the new length.
    int32_t end = writeUInt32At(length, value);
    if (end < 0) return -1;
    length = static_cast<uint32_t>(end);
    return end;
}

int32_t PuxData::appendCString(PuxString* string) {
    uint32_t before = length;
    if (string != nullptr && string->text != nullptr) {
        // strnlen stops at the first NUL or at the stated length, whichever comes first.
        size_t size = strnlen(string->text, static_cast<size_t>(string->length));
        for (size_t i = 0; i < size; i++) {
            if (appendByte(static_cast<uint8_t>(string->text[i])) < 0) {
                // Restoring the length makes a failure partway through append nothing, although
                // bytes already stored past the length stay in the buffer.
                length = before;
                return -1;
            }
        }
    }
    if (appendByte(0) < 0) {
        length = before;
        return -1;
    }
    return static_cast<int32_t>(length);
}

void PuxData::setCapacity(uint32_t n) {
    if (borrowed) return;
    // A capacity of 0 frees the buffer and empties the data.
    if (n == 0) {
        std::free(bytes);
        bytes = nullptr;
        capacity = length = 0;
        return;
    }
    auto* moved = static_cast<uint8_t*>(std::realloc(bytes, n));
    // When realloc fails, the old buffer, capacity and length all stay as they were.
    if (moved == nullptr) return;
    if (n > capacity) std::memset(moved + capacity, 0, n - capacity);
    bytes = moved;
    capacity = n;
    if (length > n) length = n;
}

void PuxData::resetWithLength(uint32_t n, uint8_t fill) {
    // A borrowed buffer is dropped without being freed, and the data owns its new bytes. A request
    // of 0, one over PuxDataMaxLength or a failed allocation leaves the data empty.
    if (!borrowed) std::free(bytes);
    borrowed = false;
    bytes = nullptr;
    if (n > 0 && n <= PuxDataMaxLength) {
        // calloc hands out large zeroed blocks without touching every page.
        bytes = static_cast<uint8_t*>(fill == 0 ? std::calloc(n, 1) : std::malloc(n));
    }
    if (bytes == nullptr) n = 0;
    if (n > 0 && fill != 0) std::memset(bytes, fill, n);
    length = capacity = n;
}

PuxData* PuxDataWithLength(uint32_t n) {
    PuxData* data = PuxNew<PuxData>();
    if (data == nullptr) return nullptr;
    data->resetWithLength(n, 0);
    // A size that could not be allocated gives null. An n of 0 gives an empty data with no bytes.
    return data->length == n ? data : nullptr;
}

PuxData* PuxDataWithBytesNoCopy(void* buffer, uint32_t n) {
    PuxData* data = PuxNew<PuxData>(static_cast<uint8_t*>(buffer), n, false);
    // The buffer is freed when no data object can be made, so ownership leaves the caller on
    // either path.
    if (data == nullptr) std::free(buffer);
    return data;
}
