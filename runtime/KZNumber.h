// Numbers: boxed scalars, vectors and matrices of the ten numeric element types, described by an
// encoding word (KZEncoding.h). KZNumber is immutable; its subclass KZVariableNumber may have its
// value overwritten in place. Every conversion and comparison goes through KZNumberTables.h.
#pragma once

#include "runtime/KZEncoding.h"
#include "runtime/KZObject.h"

#include <cstddef>
#include <cstdint>

struct KZClass;
struct KZEggArchiver;
struct KZEggUnarchiver;
struct KZString;

// The value bytes follow the header inline, sized by the encoding kept in the tag word.
struct KZNumber {
    KZObject header;
};

KZClass* KZNumberClass();
KZClass* KZVariableNumberClass();

// The Allocation alloc of both classes: the class's placeholder (static, never freed), which the
// init functions replace by a real object sized for the value; NULL for any other class.
void* KZNumberAllocPlaceholder(KZClass* cls, size_t extraBytes);
// The Allocation dealloc: frees anything but the placeholders.
void KZNumberDealloc(void* object);

// Init of a placeholder (+1): the encoding is stored as it is and its size of bytes copied from
// value. A NULL value leaves a variable number zeroed; a KZNumber needs one (a failed check and
// NULL without it). NULL object gives NULL; any object but a placeholder is fatal.
KZNumber* KZNumberInit(void* object, const void* value, KZEncoding encoding);
// Init as a converted copy: a vector of typeCode (8..25) with number's element count, so a matrix
// loses its shape. A number that is not a KZNumber is reported and gives NULL.
KZNumber* KZNumberInitWithNumber(void* object, const void* number, uint32_t typeCode);

// New numbers (+1), not autoreleased.
KZNumber* KZNewNumberWithInt32(int32_t value);
KZNumber* KZNewNumberWithInt64(int64_t value);
KZNumber* KZNewNumberWithUInt32(uint32_t value);
KZNumber* KZNewNumberWithUInt64(uint64_t value);
KZNumber* KZNewNumberWithFloat(float value);
KZNumber* KZNewNumberWithDouble(double value);
// Seconds since the reference date; NULL stands for now.
KZNumber* KZNewNumberWithDate(const double* seconds);
// 16 bytes as a uint8_t[16]; NULL stands for a new UUID.
KZNumber* KZNewNumberWithUUID(const uint8_t* bytes);

// Value access; NULL numbers give 0 or NULL.
KZEncoding KZNumberGetEncoding(const KZNumber* number);
const void* KZNumberGetValuePtr(const KZNumber* number);
const void* KZNumberGetValueAndEncoding(const KZNumber* number, KZEncoding* encoding);
// Copies the raw value bytes; answers the element count.
uint32_t KZNumberGetValue(const KZNumber* number, void* out);
// KZNumberConvert from the number's value into out as the encoding.
uint32_t KZNumberCastValue(const KZNumber* number, void* out, KZEncoding encoding);
// KZNumberConvert from in into the number's own storage, whatever the number's class.
uint32_t KZNumberSetValue(KZNumber* number, const void* in, KZEncoding encoding);

// Converts element by element and answers the count written: equal counts flat in storage order;
// two matrices of different counts their common upper-left block row by row; otherwise the
// shorter count. A non-numeric encoding on either side writes nothing and answers 0.
uint32_t KZNumberConvert(const void* src, KZEncoding srcEncoding, void* dst, KZEncoding dstEncoding);

// The first element converted; 0 or false for NULL, a non-numeric encoding or no elements. Bool
// tests the int32_t conversion, so 0.5 is false.
bool KZNumberGetBool(const KZNumber* number);
int32_t KZNumberGetInt32(const KZNumber* number);
int64_t KZNumberGetInt64(const KZNumber* number);
float KZNumberGetFloat(const KZNumber* number);
double KZNumberGetDouble(const KZNumber* number);

// True when other is a number that compares equal.
bool KZNumberEqual(const KZNumber* number, const void* other);
// In the first operand's type, element by element (a NaN counts as equal); a shorter run that
// matches sorts first. A NULL number, or an other that is no number, compares by address.
int32_t KZNumberCompare(const KZNumber* number, const void* other);
// A one-element number hashes to its value as a 64-bit integer (a float to its 32 bits); any
// other to KZStrHash64 of its value bytes. 0 for NULL.
uint64_t KZNumberHash(const KZNumber* number);

// A new KZNumber or KZVariableNumber (+1) with the same encoding and value bytes; NULL for NULL.
KZNumber* KZNumberCopy(const KZNumber* number);
KZNumber* KZNumberMutableCopy(const KZNumber* number);

// A KZMutableString of every element in storage order, the first alone and each further one
// after the separator (NULL counts as none); autoreleased. Reals drop trailing zeros but keep one
// digit after the point. NULL for NULL; a number of no numeric type gives the empty string.
KZString* KZNumberFormatValues(const KZNumber* number, const char* separator);
// The values separated by single spaces.
KZString* KZNumberGetDescription(const KZNumber* number);

// Each element converted to typeCode (8..25) in an 8-byte slot handed to fn, in storage order; a
// NULL number or one without numeric elements calls nothing.
typedef void (*KZNumberVisitFunction)(const void* value, size_t index, void* context);
typedef void (*KZNumberVisitMatrixFunction)(const void* value, uint32_t row, uint32_t column, void* context);
void KZNumberVisitValues(const KZNumber* number, uint32_t typeCode, KZNumberVisitFunction fn, void* context);
// A scalar or vector counts as one row.
void KZNumberVisitMatrixValues(const KZNumber* number, uint32_t typeCode, KZNumberVisitMatrixFunction fn,
                               void* context);

// The same walks the other way: fn writes one value of typeCode into the slot, which is then
// converted into the element. They write whatever the number's class.
typedef void (*KZNumberFillFunction)(void* value, size_t index, void* context);
typedef void (*KZNumberFillMatrixFunction)(void* value, uint32_t row, uint32_t column, void* context);
void KZNumberFillValues(KZNumber* number, uint32_t typeCode, KZNumberFillFunction fn, void* context);
void KZNumberFillMatrixValues(KZNumber* number, uint32_t typeCode, KZNumberFillMatrixFunction fn,
                              void* context);

// The Egg form: the numeric attribute "value" (Egg slot 0 and 1).
KZNumber* KZNumberInitWithEgg(void* object, KZEggUnarchiver* unarchiver);
void KZNumberAddToEgg(const KZNumber* number, KZEggArchiver* archiver);
