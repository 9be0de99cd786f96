// The encoding word and its type table. The table is indexed by type code; the codes without a
// type read "invalid" with size 0.
#include "runtime/KZEncoding.h"

#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

namespace {

// One type code's row: its printed name and the byte size of one element, used by the size and
// description queries.
struct TypeEntry {
    const char* name;
    uint32_t size;
};

// Codes 0 to 25, with KZEncodingTypeDouble the last; the 7-bit type field reaches 127, so every
// lookup checks against this count first.
constexpr uint32_t typeCount = 26;

constexpr TypeEntry typeTable[typeCount] = {
    {"void", 0},    {"class", 8},    {"selector", 8}, {"object", 8},  {"key:object", 16}, {"text", 1},
    {"binary", 1},  {"reserved", 0}, {"int8_t", 1},   {"int16_t", 2}, {"invalid", 0},     {"int32_t", 4},
    {"invalid", 0}, {"invalid", 0},  {"invalid", 0},  {"int64_t", 8}, {"uint8_t", 1},     {"uint16_t", 2},
    {"invalid", 0}, {"uint32_t", 4}, {"invalid", 0},  {"invalid", 0}, {"invalid", 0},     {"uint64_t", 8},
    {"float", 4},   {"double", 8},
};

// Masking with 0x7F after the shift drops bit 31, so a matrix encoding yields its plain code:
// 0x8B002003 gives 0x0B, int32_t.
uint32_t typeOf(KZEncoding encoding) {
    return (encoding >> 24) & 0x7F;
}

// For 0x8B002003, the rows (bits 12-23) are 2 and the columns are 3, so the count is 6; without
// bit 31 the whole low 24 bits are the count.
uint32_t elementCountOf(KZEncoding encoding) {
    if ((encoding & KZEncodingMatrixBit) != 0) return ((encoding >> 12) & 0xFFF) * (encoding & 0xFFF);
    return encoding & 0xFFFFFF;
}

// Both bounds are inclusive, and a count of 0 fails every range test.
bool inCodeRange(KZEncoding encoding, uint32_t first, uint32_t last) {
    const uint32_t type = typeOf(encoding);
    return type >= first && type <= last && elementCountOf(encoding) != 0;
}

} // namespace

// The parts are ORed without masking, so callers keep the type below 128 and the count below 2^24.
KZEncoding KZEncode(uint32_t type, uint32_t count) {
    return (type << 24) | count;
}

uint32_t KZEncodingTypeGetSize(uint32_t type) {
    return type >= 1 && type < typeCount ? typeTable[type].size : 0;
}

uint32_t KZEncodingGetTypeSize(KZEncoding encoding) {
    return KZEncodingTypeGetSize(typeOf(encoding));
}

const char* KZEncodingGetTypeName(KZEncoding encoding) {
    const uint32_t type = typeOf(encoding);
    return type < typeCount ? typeTable[type].name : typeTable[KZEncodingTypeVoid].name;
}

uint64_t KZEncodingGetSize(KZEncoding encoding) {
    // For example, int32_t[2][3] gives 4 times 6, which is 24 bytes.
    return static_cast<uint64_t>(KZEncodingGetTypeSize(encoding)) * elementCountOf(encoding);
}

bool KZEncodingIsInteger(KZEncoding encoding) {
    // Codes 8 to 23 include the table's "invalid" codes, such as 10, so an encoding with one of
    // those still counts as an integer.
    return inCodeRange(encoding, KZEncodingTypeInt8, KZEncodingTypeUInt64);
}

bool KZEncodingIsNumber(KZEncoding encoding) {
    return inCodeRange(encoding, KZEncodingTypeInt8, KZEncodingTypeDouble);
}

bool KZEncodingIsReal(KZEncoding encoding) {
    return inCodeRange(encoding, KZEncodingTypeFloat, KZEncodingTypeDouble);
}

KZString* KZEncodingGetDescription(KZEncoding encoding) {
    const char* name = KZEncodingGetTypeName(encoding);
    void* string = KZAlloc(KZStringClass(), 0);
    // Bit 31 is tested first, so a matrix keeps both dimensions in its text even when rows or
    // columns is 1.
    if ((encoding & KZEncodingMatrixBit) != 0) {
        string =
            KZStringInitWithFormat(string, "%s[%d][%d]", name, static_cast<int>((encoding >> 12) & 0xFFF),
                                   static_cast<int>(encoding & 0xFFF));
    } else if (elementCountOf(encoding) == 1) {
        string = KZStringInitWithCStringNoCopy(string, name);
    } else {
        string = KZStringInitWithFormat(string, "%s[%d]", name, static_cast<int>(elementCountOf(encoding)));
    }
    return static_cast<KZString*>(KZAutorelease(string));
}
