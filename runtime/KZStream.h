// The Stream interface: a byte stream with a cursor, shaped after C stdio. Strings, data objects
// and files implement it; the formatter writes through it. Positions are bytes; getLength counts
// in the unit the class defines (characters for strings).
#pragma once

#include "runtime/KZInterface.h"

#include <cstddef>
#include <cstdint>

struct KZStreamInterface {
    KZInterface base;
    // Origin 0 from the start, 1 from the cursor, 2 from the end; 0, or -1 on failure.
    int32_t (*seek)(void* stream, int32_t offset, int32_t origin);
    int32_t (*tell)(void* stream);
    // Whole elements read or written.
    size_t (*read)(void* stream, void* buffer, size_t size, size_t count);
    size_t (*write)(void* stream, const void* bytes, size_t size, size_t count);
    int32_t (*flush)(void* stream);
    int32_t (*getStatus)(void* stream);
    int64_t (*getLength)(void* stream);
};
