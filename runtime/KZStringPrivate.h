// The string record, for the runtime's own families that work on a string's fields directly
// (string operations, data, archives) and for tests; everything else goes through KZString.h.
#pragma once

#include "runtime/KZByteArray.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZString {
    KZObject header;
    KZByteArray text; // bytes[length] is always NUL; storage the string allocated has four
    uint64_t hash;    // 0: not computed yet
    int64_t cursor;   // the Stream position in bytes
};
