// KZEncoding: one 32-bit word describing a typed value or array of values, as numbers, data
// objects, properties and archives record them. Bits 24-30 hold the type code; below them the
// element count, or with bit 31 set a matrix's rows (bits 12-23) and columns (bits 0-11).
#pragma once

#include <cstdint>

struct KZString;

typedef uint32_t KZEncoding;

// Signed integers are 8 + (size - 1), unsigned ones 16 + (size - 1).
enum : uint32_t {
    KZEncodingTypeVoid = 0,
    KZEncodingTypeClass = 1,
    KZEncodingTypeSelector = 2,
    KZEncodingTypeObject = 3,
    KZEncodingTypeKeyedObject = 4,
    KZEncodingTypeText = 5,
    KZEncodingTypeBinary = 6,
    KZEncodingTypeReserved = 7,
    KZEncodingTypeInt8 = 8,
    KZEncodingTypeInt16 = 9,
    KZEncodingTypeInt32 = 11,
    KZEncodingTypeInt64 = 15,
    KZEncodingTypeUInt8 = 16,
    KZEncodingTypeUInt16 = 17,
    KZEncodingTypeUInt32 = 19,
    KZEncodingTypeUInt64 = 23,
    KZEncodingTypeFloat = 24,
    KZEncodingTypeDouble = 25,
};

constexpr uint32_t KZEncodingMatrixBit = 0x80000000;

// (type << 24) | count.
KZEncoding KZEncode(uint32_t type, uint32_t count);
// The size of one element of the type code; 0 outside 1-25.
uint32_t KZEncodingTypeGetSize(uint32_t type);
uint32_t KZEncodingGetTypeSize(KZEncoding encoding);
// The type code's name; "void" for 0 and for codes above 25.
const char* KZEncodingGetTypeName(KZEncoding encoding);
// Element size times element count (rows times columns for a matrix).
uint64_t KZEncodingGetSize(KZEncoding encoding);
// An autoreleased string: "name[rows][columns]" for a matrix, the type name alone for a count of
// 1, "name[count]" otherwise (a count of 0 included).
KZString* KZEncodingGetDescription(KZEncoding encoding);
// These look at the code range alone, with a count that is not 0.
bool KZEncodingIsInteger(KZEncoding encoding);
bool KZEncodingIsNumber(KZEncoding encoding);
bool KZEncodingIsReal(KZEncoding encoding);
