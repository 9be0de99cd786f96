// Small null-safe helpers over values and texts: reading a number out of a number or string
// object (as preferences and key bindings hold them), and comparing, measuring, searching and
// copying string texts. Every function accepts null where it takes a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

class PuxObject;
class PuxString;

// The float or int value of a number or string (a string reads its text); the default, or 0,
// for null and every other kind of object.
float PuxObjectFloatValue(PuxObject* object, float defaultValue);
int32_t PuxObjectIntValue(PuxObject* object, int32_t defaultValue);
float PuxObjectFloatValueOrZero(PuxObject* object);
int32_t PuxObjectIntValueOrZero(PuxObject* object);

// The float value of a number or string, where a string ending in "%" gives its value divided
// by 100; the flag (when given) tells whether that was the case. 0 for anything else.
float PuxObjectFloatOrPercent(PuxObject* object, bool* isPercent);

// An integer read from the object's text: hexadecimal after a leading "#" or "0x", otherwise
// the leading decimal digits; values beyond 32 bits saturate. A number gives its int value and
// null gives the default.
int32_t PuxObjectParseInt(PuxObject* object, int32_t defaultValue);

// Two nulls are equal; a null never equals a string, not even an empty one.
bool PuxStringEqual(PuxString* a, PuxString* b);
bool PuxStringEqualsCString(PuxString* string, const char* text);
// Compares the text with the object's cString (a string's text, otherwise its class name).
bool PuxCStringEqualsObject(const char* text, PuxObject* object);

int32_t PuxStringLength(PuxString* string);
// The first occurrence of the pattern in the string's text, or null.
const char* PuxStringFindCString(PuxString* string, const char* pattern);
// Copies the text into a buffer of the given capacity, cut to fit and always ended with a NUL,
// and returns the buffer. A null string or a capacity of 0 leaves the buffer unchanged.
char* PuxCopyStringToBuffer(char* buffer, size_t capacity, PuxString* string);
// Whether the text ends with the suffix, byte for byte; false when either is null.
bool PuxCStringHasSuffix(const char* text, const char* suffix);
