// Formatted strings: the text is written through the mutable string's Stream, so that "%@" and
// the runtime's own conversion rules hold for every string made from a format.
#include "runtime/KZStringFormat.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZObject.h"
#include "runtime/KZStream.h"
#include "runtime/KZString.h"

KZString* KZStringInitWithFormat(void* object, const char* format, ...) {
    if (object == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, format);
    if (KZIsMemberOfClass(object, KZMutableStringClass())) {
        // A whole-text init, which also readies a mutable string fresh from alloc.
        KZString* string = KZStringInitWithBytes(object, nullptr, 0);
        KZVSPrintf(string, format, arguments);
        va_end(arguments);
        KZStringSeek(string, 0, 0);
        return string;
    }
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    KZVSPrintf(text, format, arguments);
    va_end(arguments);
    // The placeholders become a new string with the text; anything else is refused there.
    KZString* string =
        KZStringInitWithBytes(object, KZStringGetCStringPtr(text), KZStringGetByteLength(text));
    KZRelease(text);
    return string;
}

void KZStringAppendFormat(KZString* string, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    KZStringAppendFormatv(string, format, arguments);
    va_end(arguments);
}

void KZStringAppendFormatv(KZString* string, const char* format, va_list arguments) {
    if (string == nullptr || !KZ_CHECK_KIND_OF_CLASS(string, KZMutableStringClass())) return;
    KZStringSeek(string, 0, 2);
    KZVSPrintf(string, format, arguments);
}
