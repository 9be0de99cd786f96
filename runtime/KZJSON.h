// KZJSON: the runtime's JSON reader and writer. The reader turns a relaxed dialect of JSON text
// (trailing commas, bare words, and on request "#[...]" number vectors) into trees of runtime
// objects; the writer puts such trees out, compact or indented, through any Stream.
#pragma once

#include <cstdint>

struct KZString;

// Option bits shared by reader and writer; each side ignores the bits that are not its own.
enum : uint32_t {
    // Writer: a line feed after every opening bracket and separator, four spaces a level,
    // " : " between key and value, and a final line feed.
    KZJSONPrettyPrint = 1,
    // Writer: dictionary members in ascending key order.
    KZJSONSortedKeys = 2,
    // Reader: accepts "#[n, ...]" as one multi-element number. Writer: writes multi-element
    // numbers in that form instead of as quoted text.
    KZJSONNumberVectors = 4,
    // Reader: vector elements are int32_t, then float, instead of int64_t, then double.
    KZJSONVectorsAs32Bit = 8,
};

// The value of the text (NULL reads as empty), autoreleased: objects are mutable dictionaries and
// lists of the default classes, strings KZMutableStrings, numbers int64_t or double KZNumbers,
// true and false the KZBoolean singletons, null NULL. On failure NULL, and the message ("Scan
// error on line %d", "Parse error on line %d" or "Invalid control character on line %ld: %c
// (%d)") goes autoreleased to outError when it is given, else to the warning channel as
// "KZJSON: %@". A stray "]" or "}" fails without a message and leaves outError untouched.
// Containers nested deeper than 512 levels are a parse error.
void* KZJSONParse(KZString* text, uint32_t options, KZString** outError);

// Writes the object as JSON text to the Stream and returns 0. Values JSON cannot carry (objects
// that are neither string, number nor collection, numbers that are not finite) are written as
// null; reals whose formatted text would not read back as the same value are written with
// enough digits to do so.
int32_t KZJSONWrite(void* stream, void* object, uint32_t options);
