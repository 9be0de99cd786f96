// Readers of values in text: lists of numbers, percentages and fractions, and copies of name-like
// runs of characters, over NUL-terminated bytes. They never allocate or report; they return how
// far they got. Numbers are read by the C library in the "C" locale, whatever locale the process
// runs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale.h>

typedef int (*QYCharacterTest)(int c);
typedef int (*QYCharacterTransform)(int c);

// Numbers separated by the separator, by white space, or both: after each number white space and
// one separator are stepped over (so a trailing separator is consumed); a second separator or any
// other character ends the list, as does the maximum count. outEnd (may be NULL) receives where
// reading stopped. The integer lists read base 0 (decimal, 0x hexadecimal, leading-0 octal), and
// the int32 list holds values beyond its range at the nearer limit. A NUL separator stands for
// white space alone.
uint32_t QYParseFloatList(const char* text, const char** outEnd, char separator, float* values,
                          uint32_t maximumCount);
uint32_t QYParseIntList(const char* text, const char** outEnd, char separator, int32_t* values,
                        uint32_t maximumCount);
uint32_t QYParseInt64List(const char* text, const char** outEnd, char separator, int64_t* values,
                          uint32_t maximumCount);

// A number, with a "%" after it read as hundredths; otherwise a value above 1 is divided by scale.
// A lone "%" reads as 0. Text that is no number gives 0 with outEnd at the text.
float QYParseUnitValue(const char* text, const char** outEnd, float scale);
// A list, as QYParseFloatList, of unit values.
uint32_t QYParseUnitValueList(const char* text, const char** outEnd, char separator, float scale,
                              float* values, uint32_t maximumCount);

// The "C" locale, made once and kept for the process's lifetime, for the *_l scanners of readers
// whose text must mean the same under any process locale.
locale_t QYNumericLocale();

// White space is that of the C locale; bytes from 128 up never are.
const char* QYSkipSpace(const char* text);
// QYSkipSpace, then one byte further when that byte is the character.
const char* QYSkipSpaceAndCharacter(const char* text, char character);

// Copies bytes while the test accepts them (it receives each byte as a signed char widened to
// int) and fewer than size − 1 are copied; the transform form stores the transform's answer. The
// destination is always terminated when size is at least 1. Returns the count copied.
size_t QYStringCopyWhile(char* destination, size_t size, const char* source, QYCharacterTest test);
size_t QYStringCopyTransformWhile(char* destination, size_t size, const char* source,
                                  QYCharacterTransform transform, QYCharacterTest test);
