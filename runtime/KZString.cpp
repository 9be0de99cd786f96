// Strings. The string classes and the constant-string table are not part of the runtime yet, so
// no text is interned and every caller receives NULL, which the runtime reads as "no name":
// classes and selectors stay unnamed and unregistered.
#include "runtime/KZString.h"

KZString* KZStringGetConstantString(const char* text, bool create) {
    return nullptr;
}
