// KZEnum: an immutable table from interned name strings to 64-bit values, naming the values of
// enumerations for properties, menus and the graphics layers.
#pragma once

#include <cstdint>

struct KZClass;
struct KZEnum;
struct KZString;

KZClass* KZEnumClass();
// Inits of a KZAlloc result: name, value pairs up to a NULL name. Names are interned; a repeated
// name replaces the earlier value. The first form takes int32_t values (sign-extended), the
// second int64_t. NULL gives NULL.
KZEnum* KZEnumInitWithCStringsAndValues(void* object, ...);
KZEnum* KZEnumInitWithCStringsAndValues64(void* object, ...);
// The value stored for a name equal to the string; 0 when absent.
int64_t KZEnumFromString(KZEnum* enumeration, KZString* name);
// The first name in the table's row order with the value (borrowed); NULL when none.
KZString* KZStringFromEnum(KZEnum* enumeration, int64_t value);
// An autoreleased new instance of the default mutable list class with every name: order > 0
// sorts ascending by UTF-8 bytes, order < 0 descending, 0 keeps the table's order. NULL for NULL.
void* KZEnumGetNames(KZEnum* enumeration, int32_t order);
