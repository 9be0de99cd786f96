// Runtime strings: the immutable KZString, the KZMutableString edited in place, and the interned
// KZConstantString through which every string literal used as an object is obtained. Text is
// UTF-8 with a byte length, always followed by a NUL, a cached hash and a cursor that makes a
// string a Stream.
#pragma once

#include <cstddef>
#include <cstdint>

struct KZClass;
struct KZData;
struct KZEggArchiver;
struct KZEggUnarchiver;
struct KZString;

// Each class is made once, on first use.
KZClass* KZStringClass();
KZClass* KZMutableStringClass();
KZClass* KZConstantStringClass();

// The interned constant string with the given text (NULL counts as the empty text), made when
// absent and create is set; static, never freed. The text is not copied: it must live as long as
// the process.
KZString* KZStringGetConstantString(const char* text, bool create);

// Allocation: KZString and KZConstantString hand out a static placeholder that the init replaces
// by the real string; KZMutableString a real zeroed instance; any other class NULL.
void* KZStringAllocPlaceholder(KZClass* cls, size_t extraBytes);
// Frees any string but the two placeholders.
void KZStringDealloc(void* object);
// The class init: the empty text.
void* KZStringInit(void* object);
void KZStringFinalize(void* object);

// The inits take a KZAlloc result and return the string to use, which may be another object.
// A placeholder with empty text gives the interned empty string; the constant placeholder gives
// an interned string when one has the text; a real object must be exactly a KZMutableString.
KZString* KZStringInitWithBytes(void* object, const void* bytes, int64_t length);
// NULL text counts as the empty text.
KZString* KZStringInitWithCString(void* object, const char* text);
// Takes over the other's cached hash when the result is a new object; NULL counts as empty.
KZString* KZStringInitWithString(void* object, KZString* other);
// For the two placeholders only: a KZString pointing at the caller's text, which must outlive it.
KZString* KZStringInitWithCStringNoCopy(void* object, const char* text);
// For a new KZMutableString: the storage reserved for capacity bytes.
KZString* KZStringInitWithCapacity(void* object, int64_t capacity);
// NUL-terminated UTF-16 text, converted to UTF-8; NULL counts as the empty text.
KZString* KZStringInitWithWideString(void* object, const char16_t* text);

// +1 immutable KZString with the same text and hash; empty or NULL gives the interned empty
// string.
KZString* KZStringCopy(KZString* string);
// +1 KZMutableString with the same text and hash; NULL gives an empty one.
KZString* KZStringMutableCopy(KZString* string);
// KZStringCopy of the string, autoreleased.
KZString* KZMutableStringGetDescription(KZString* string);
// An exact KZMutableString becomes a KZString in place, keeping its storage; returns the string.
KZString* KZStringMakeImmutable(KZString* string);

// Access. NULL answers 0, the empty text or NULL without a report.
int64_t KZStringGetByteLength(KZString* string);
// In characters: each ill-formed sequence counts as one.
int64_t KZStringGetLength(KZString* string);
const char* KZStringGetCStringPtr(KZString* string);
// The byte at 0 <= index < length; outside, an index error and NULL.
const char* KZStringGetBytePtr(KZString* string, int64_t index);
// As KZStringGetBytePtr, for a kind of KZMutableString only.
char* KZStringGetMutableBytePtr(KZString* string, int64_t index);
// The code point at a character index (-1 for an ill-formed sequence, 0 past the end); the
// buffer, if given, at least 8 bytes, receives the character's bytes and a NUL.
int32_t KZStringGetCharacterAtIndex(KZString* string, int64_t index, char* buffer);
bool KZStringIsEmpty(KZString* string);
// The text as NUL-terminated UTF-16 units, held by an autoreleased immutable KZData (2 bytes a
// unit, the terminating unit included); NULL for NULL, the empty text or a failed conversion.
KZData* KZStringGetWideCharData(KZString* string);
// The units of that data object, valid until the current autorelease pool drains; a static
// empty text where the data object would be NULL.
const char16_t* KZStringGetWideCharPtr(KZString* string);

// The cached 64-bit hash of the text up to its first NUL, computed on first need; 0 for NULL
// and the empty text.
uint64_t KZStringHash(KZString* string);
// Same object, else equal hashes and equal text up to the first NUL. other must not be NULL.
bool KZStringEqualToString(KZString* string, KZString* other);
// The equality above when the other object is a kind of KZString, else false.
bool KZStringEqual(KZString* string, const void* other);
// The UTF-8 order of the two texts when other is a kind of KZString, else the address order.
int32_t KZStringCompare(KZString* string, const void* other);
int32_t KZStringCompareCString(KZString* string, const char* text);
int32_t KZStringCompareString(KZString* string, KZString* other);
int32_t KZStringReverseCompareCString(KZString* string, const char* text);
int32_t KZStringReverseCompareString(KZString* string, KZString* other);

// Conversions of the text; NULL or empty gives false or 0. True is a first byte of 1-9, T, t, Y
// or y. The integers read base 10; KZStringGetInt32 clamps to the 32-bit range.
bool KZStringGetBool(KZString* string);
int32_t KZStringGetInt32(KZString* string);
int64_t KZStringGetInt64(KZString* string);
float KZStringGetFloat(KZString* string);
double KZStringGetDouble(KZString* string);

// Whole-text mutation of a kind of KZMutableString (other classes get the kind-of-class error and
// stay unchanged; NULL does nothing). Each clears the cached hash; all but KZStringSetByteLength
// leave the cursor at the end.
void KZStringAppendBytes(KZString* string, const void* bytes, int64_t length);
// text must not be NULL.
void KZStringAppendCString(KZString* string, const char* text);
// NULL other appends nothing.
void KZStringAppendString(KZString* string, KZString* other);
void KZStringSetBytes(KZString* string, const void* bytes, int64_t length);
// NULL counts as the empty text.
void KZStringSetCString(KZString* string, const char* text);
void KZStringSetString(KZString* string, KZString* other);
// A longer length appends zero bytes, a shorter one truncates.
void KZStringSetByteLength(KZString* string, int64_t length);

// The string as a Stream; positions are bytes. Read copies whole elements from the cursor;
// write (mutable strings only) overwrites from the cursor, then extends.
size_t KZStringRead(KZString* string, void* buffer, size_t size, size_t count);
size_t KZStringWrite(KZString* string, const void* bytes, size_t size, size_t count);
// Origin 0 from the start, 1 from the cursor, 2 from the end; the position is clamped into the
// text. 0, or -1 for NULL.
int32_t KZStringSeek(KZString* string, int32_t offset, int32_t origin);
// The cursor; -1 for NULL.
int32_t KZStringTell(KZString* string);

// The Egg form: the text attribute "str" (an empty string adds nothing).
KZString* KZStringInitWithEgg(void* object, KZEggUnarchiver* unarchiver);
void KZStringAddToEgg(KZString* string, KZEggArchiver* archiver);
