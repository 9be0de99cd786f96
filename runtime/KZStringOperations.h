// Operations on runtime strings: paths with "/" as the only separator, substrings and search,
// replacement, URL percent escaping, splitting and joining, trimming, filtering, word wrapping and
// reading a whole file. Mutating operations edit a kind of KZMutableString in place; the By forms
// work on a copy and answer an autoreleased immutable string.
#pragma once

#include "runtime/KZGenericArray.h"

#include <cstdint>

struct KZPair;
struct KZString;

// Paths. The mutating forms report the kind-of-class error under their own name for a receiver
// that is not a kind of KZMutableString and change nothing; NULL does nothing.
// Runs of "/" become one; a final "/" goes unless the whole path is "/". "." and ".." stay.
void KZStringStandardizePath(KZString* string);
// "/" when the string is not empty, then the component, then standardises.
void KZStringAppendPathComponent(KZString* string, KZString* component);
// Standardises, then "." and the extension; an empty path or "/" is reported and kept.
void KZStringAppendPathExtension(KZString* string, KZString* extension);
// Standardises; "" and "/" stay, a path without "/" becomes empty, "/a" becomes "/", otherwise
// everything from the last "/" goes.
void KZStringDeleteLastPathComponent(KZString* string);
// Standardises; removes everything from the last "." when no "/" follows it.
void KZStringDeletePathExtension(KZString* string);
KZString* KZStringByAppendingPathComponent(KZString* string, KZString* component);
KZString* KZStringByAppendingPathExtension(KZString* string, KZString* extension);
KZString* KZStringByDeletingLastPathComponent(KZString* string);
KZString* KZStringByDeletingPathExtension(KZString* string);
// The text after the last "/" once final "/" are ignored; the interned empty string for "" and
// "/"; a path of several "/" only gives itself. Autoreleased.
KZString* KZStringGetLastPathComponent(KZString* string);
// The text after the last "." that no "/" follows, else the interned empty string. Autoreleased.
KZString* KZStringGetPathExtension(KZString* string);
// Without such a "." true exactly when the extension is empty; NULL string false.
bool KZStringHasPathExtension(KZString* string, KZString* extension);
bool KZStringIsAbsolutePath(KZString* string);

// Substrings and search count characters. Each range error is reported and gives NULL or the
// not-found range {-1, 0}.
// +1 new string; NULL for range.length <= 0.
KZString* KZStringCopySubstring(KZString* string, KZRange range);
// +1 new string from the index to the end; the index equal to the count gives the empty string.
KZString* KZStringCopySubstringFromIndex(KZString* string, int64_t index);
// +1 new string of the first index characters.
KZString* KZStringCopySubstringToIndex(KZString* string, int64_t index);
// The first occurrence at or after the start index (start <= 0: from the beginning).
KZRange KZStringGetRangeOfString(KZString* string, KZString* substring, int64_t start);
// False for NULL or empty inputs.
bool KZStringHasPrefix(KZString* string, KZString* prefix);
bool KZStringHasSubstring(KZString* string, KZString* substring);
bool KZStringHasSuffix(KZString* string, KZString* suffix);
// The first (last) character index >= start with that code point, or -1.
int64_t KZStringGetFirstIndexOfCharacter(KZString* string, int32_t codePoint, int64_t start);
int64_t KZStringGetLastIndexOfCharacter(KZString* string, int32_t codePoint, int64_t start);

// Editing counts bytes; each change clears the cached hash and leaves the cursor alone.
void KZStringDeleteSubstring(KZString* string, KZRange byteRange);
void KZStringReplaceSubstring(KZString* string, KZRange byteRange, KZString* replacement);
// Every occurrence; the search goes on after the inserted text, so a replacement that holds the
// pattern ends. NULL replacement counts as empty.
void KZStringReplaceOccurrencesOfString(KZString* string, KZString* pattern, KZString* replacement);
// Each (key, object) of the table: escaping replaces keys by objects, unescaping objects by keys.
// A "%" key goes first when escaping and last when unescaping.
void KZStringEscape(KZString* string, void* table);
void KZStringUnescape(KZString* string, void* table);

// The immutable dictionary of the 26 characters that URL text escapes, each to "%" and two
// upper-case hexadecimal digits; made once, kept for the process's lifetime.
void* KZStringURLPercentEscapeTable();
KZString* KZStringByAddingURLPercentEscapes(KZString* string);
KZString* KZStringByRemovingURLPercentEscapes(KZString* string);

// An autoreleased KZMutableArray of the pieces between separators; no piece is empty. The
// separator must not be NULL.
void* KZStringSplit(KZString* string, KZString* separator);
// An autoreleased pair (before, after) of the first occurrence; (string, NULL) when there is none
// or it stands at the start.
KZPair* KZStringSplitOnce(KZString* string, KZString* separator);
// "a: b; c: d" as an autoreleased mutable dictionary of trimmed names and values; NULL for NULL
// or empty text.
void* KZStringSplitCSSStyles(KZString* string);
// "a=1&b=2" as an autoreleased mutable dictionary, escapes removed; a key without "=" maps to
// NULL. NULL for NULL or empty text.
void* KZStringSplitQueryParameters(KZString* string);
// An autoreleased KZMutableString of the list's strings with the separator (or nothing) between.
KZString* KZStringCombineComponents(void* list, KZString* separator);
// "key=object&..." with both escaped, in the dictionary's order; a NULL object writes the key
// alone. Autoreleased.
KZString* KZStringCombineQueryParameters(void* dictionary);

// Without leading and trailing white space (isspace of code points up to 255). Autoreleased.
KZString* KZStringByTrimmingWhitespace(KZString* string);
// Receives the character index, the characters kept so far, the character's bytes and a NUL as
// one 8-byte value, the code point and the context; bit 0 of the result keeps the character, bit
// 1 stops after it.
typedef uint32_t (*KZStringFilterFunction)(int64_t index, int64_t kept, uint64_t bytes, int32_t codePoint,
                                           void* context);
KZString* KZStringByFilteringCharacters(KZString* string, KZStringFilterFunction filter, void* context);
// An autoreleased KZMutableArray of lines of at most width characters where words allow; a
// longer word stands alone; each newline ends the line and adds an empty one.
void* KZStringWordWrap(KZString* string, int64_t width);

// A KZString placeholder, or a new KZMutableString, initialised with the bytes of a file given
// by path or as an open KZFile (which stays open and is read from its position). NULL when the
// path cannot be opened or the read fails; a read cut short keeps only the bytes it got.
KZString* KZStringInitWithContentsOfFile(void* object, void* pathOrFile);
