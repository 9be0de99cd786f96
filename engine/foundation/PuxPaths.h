// The resource search paths and the resolution of a resource name to an existing file, and the
// path texts: extension and last component, taken off, replaced or inserted before. The
// PuxString members of the same names (PuxString.h) are the string forms of these functions.
#pragma once

#include <cstdint>

class PuxObject;
class PuxString;
template <class T>
class PuxArray;

// Search paths, newest first, the resources folder always last. The list is program-wide and
// changed on the main thread only.
//
// Adds the folder in front of every entry unless an entry has the same text; null adds nothing.
// The first call creates the list with the resources folder (PuxAddResourcesFolder).
void PuxAddSearchPath(PuxString* folder);
// The same for a C string; null or the empty text adds the shared empty string, whose
// candidates are "/" followed by the name.
void PuxAddSearchPathCString(const char* folder);
// Releases the list and makes a new one holding only the resources folder.
void PuxResetSearchPaths();
// The list, or null before its first use.
PuxArray<PuxString*>* PuxSearchPaths();

// The size of the buffer in which the lookups build their candidate paths; a candidate that
// does not fit in it is never found.
constexpr int32_t PuxResourcePathBufferSize = 256;

// Writes the path of the first existing candidate for the name into the buffer and returns its
// length; 0 (and an empty buffer) when none exists. An absolute name is its only candidate;
// otherwise the name relative to the working folder, then "folder/name" for each search path in
// order. Each candidate is followed by "." and the extension when a non-empty one is given.
// A null or empty name finds nothing, and a candidate whose text does not fit in the buffer,
// its NUL included, is skipped as not found.
int32_t PuxResolveResourcePath(const char* name, const char* extension, char* buffer, int32_t bufferSize);
// The found path as a new autoreleased string, or null.
PuxString* PuxFindResourceCString(const char* name, const char* extension);
PuxString* PuxFindResource(PuxString* name, PuxString* extension);

// Path texts. '/' and '\' both separate components. Null gives null; the empty text gives the
// shared empty string; other results are new autoreleased strings unless said otherwise.
//
// The text before the last '.' of the last component; a '.' in the first byte is never an
// extension dot, so ".hidden" and "a.b/c" come back whole.
PuxString* PuxPathDeleteExtension(const char* path);
PuxString* PuxPathDeleteExtension(PuxString* path);
// The extension with its dot ("file.txt" gives ".txt", ".hidden" itself), or the shared empty
// string when the last component has no '.' (null included).
PuxString* PuxPathExtension(const char* path);
PuxString* PuxPathExtension(PuxString* path);
// The text after the last separator ("a/" gives a new empty string); a separator in the first
// byte does not count, so "/a" comes back whole.
PuxString* PuxPathLastComponent(const char* path);
PuxString* PuxPathLastComponent(PuxString* path);
// The text before the last separator found the same way; the whole text when there is none.
PuxString* PuxPathDeleteLastComponent(const char* path);
PuxString* PuxPathDeleteLastComponent(PuxString* path);
// The text without its extension followed by the suffix object's text (the extension, with its
// dot, to put in place of the old one); without a suffix, the text without its extension.
PuxString* PuxPathReplaceExtension(const char* path, PuxObject* suffix);
PuxString* PuxPathReplaceExtension(PuxString* path, PuxObject* suffix);

// A new autoreleased string of the first length bytes, stopping at a zero byte among them; a
// negative length takes the bytes up to the first zero byte. Null bytes or length 0 give a new
// empty string.
PuxString* PuxStringWithBytes(const char* bytes, int32_t length);
