// Strings made and extended by the formatter (KZVSPrintf in KZStream.h): printf conversions plus
// "%@", an object's description.
#pragma once

#include <cstdarg>

struct KZString;

// An init like those of KZString.h, taking a KZAlloc result: a placeholder of KZString or
// KZConstantString gives a new string with the formatted text; an exact KZMutableString is
// emptied and given the text, with the cursor at 0. Any other object ends the process; NULL
// gives NULL.
KZString* KZStringInitWithFormat(void* object, const char* format, ...);

// Append to a kind of KZMutableString: the cursor goes to the end, the formatted text is written
// there. Another class gets the kind-of-class error and is left unchanged; NULL does nothing.
void KZStringAppendFormat(KZString* string, const char* format, ...);
void KZStringAppendFormatv(KZString* string, const char* format, va_list arguments);
