// UTF-8 text functions: every runtime operation that counts, indexes or searches characters in a
// NUL-terminated byte string goes through these. They decode on the fly and keep no state; an
// ill-formed sequence reads as one character with the code point -1, so it never stops a walk.
#pragma once

#include "runtime/KZGenericArray.h"

#include <cstddef>
#include <cstdint>

// Bytes of the character at text (0 at the NUL, or for NULL, with code point 0); the code point,
// or -1 for an ill-formed sequence, goes to codePointOut when it is not NULL.
int32_t KZUTF8DecodeCharacter(const char* text, int32_t* codePointOut);
// Characters before the NUL; 0 for NULL.
int64_t KZUTF8GetLength(const char* text);
// Characters that start within the first byteCount bytes; one running past the limit still counts.
int64_t KZUTF8GetLengthOfBytes(const char* text, int64_t byteCount);
// The character at that index; the index of the NUL gives the NUL, a larger one NULL.
const char* KZUTF8GetPointerAtIndex(const char* text, int64_t index);
// The character n + 1 places from the end (n = 0: the last one); NULL when the text has n
// characters or fewer.
const char* KZUTF8GetPointerAtIndexFromEnd(const char* text, int64_t n);
// The first (last) character with that code point, or NULL; the code point 0 never matches and -1
// matches any ill-formed sequence.
const char* KZUTF8FindCharacter(const char* text, int32_t codePoint);
const char* KZUTF8FindLastCharacter(const char* text, int32_t codePoint);
// The first place where the pattern's characters follow one another in the text; NULL when there
// is none or either text is empty.
const char* KZUTF8FindString(const char* text, const char* pattern);
// {character index of the first occurrence, characters in the pattern}, or {-1, 0}.
KZRange KZUTF8GetRangeOfString(const char* text, const char* pattern);
// 0 when both texts hold the same characters; otherwise the first differing code points' difference
// (a's minus b's, ill-formed sequences counting as -1 and the end as 0). NULL reads as empty.
int32_t KZUTF8Compare(const char* a, const char* b);
// Copy at most bufferSize - 1 bytes of the text, mapping the bytes "A" to "Z" (or "a" to "z") and
// nothing else, then a NUL; the answer points at that NUL. A character may be cut at the end.
// A buffer of size 0 receives nothing and the answer is NULL.
char* KZUTF8CopyLowercase(char* buffer, size_t bufferSize, const char* text);
char* KZUTF8CopyUppercase(char* buffer, size_t bufferSize, const char* text);
// Bytes written (1 to 4), followed by a NUL when room is left; 0, with nothing written, for a
// surrogate, a value outside 0..0x10FFFF, or a buffer without room for the bytes and a NUL (a
// single byte needs no room for the NUL).
int32_t KZUTF8EncodeCharacter(int32_t codePoint, char* buffer, size_t bufferSize);
